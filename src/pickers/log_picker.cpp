/*
 * Builds the log picker's model: a filterable tui::List of logs on the left and a scrolling
 * viewport with the preview of the log under the cursor on the right, run by tui::runProgram.
 * Update copies the model and applies each message to the copy. The list sees every message first,
 * then a resize sets the pane sizes, a key may cancel or choose, and otherwise the preview follows
 * the cursor. The preview cache and the items vector sit behind shared_ptrs, so every copy sees
 * the same previews and the same items, in the same order as the list's entries.
 */
#include "pickers/log_picker.hpp"

#include <ctime>

#include "pickers/picker_style.hpp"
#include "preview/codex_preview.hpp"

namespace murmex::pickers {

namespace {

constexpr std::string_view kNoPreview = "No preview available.";

std::vector<tui::ListEntry> entriesFor(const std::vector<logItem>& items) {
  std::vector<tui::ListEntry> entries;
  entries.reserve(items.size());
  // Entries keep the items' order; itemAtCursor relies on the list's index matching items_, which
  // is built from the same logs in the same order.
  for (auto& item : items) entries.push_back({item.Title(), item.Description(), item.FilterValue()});
  return entries;
}

std::vector<logItem> itemsFor(const std::vector<sessions::LogFile>& logs) {
  std::vector<logItem> items;
  items.reserve(logs.size());
  for (auto& log : logs) items.push_back(logItem{log});
  return items;
}

}  // namespace

std::string logItem::Title() const { return log.Dir; }

std::string logItem::Description() const {
  std::time_t t = std::chrono::system_clock::to_time_t(log.ModTime);
  std::tm local{};
  // localtime_r converts in the local zone without localtime's shared static buffer; the 32-byte
  // buffer holds the 16 characters of "YYYY-MM-DD HH:MM" plus the terminator.
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return buf;
}

// Filtering matches against both the path and the log's preview text.
std::string logItem::FilterValue() const { return log.Path + " " + log.Preview; }

pickerModel::pickerModel(const std::vector<sessions::LogFile>& logs, preview::PreviewFn previewFn)
    : list([&] {
        auto items = itemsFor(logs);
        // The list starts at size 0x0; the first WindowSizeMsg gives it its real size through
        // applySize.
        return tui::List(entriesFor(items), plainListDelegate(), 0, 0);
      }()),
      previewCache(std::make_shared<std::map<std::string, std::string>>()),
      preview(std::move(previewFn)),
      items_(std::make_shared<const std::vector<logItem>>(itemsFor(logs))) {
  list.title.clear();
  list.showStatusBar = false;
  list.filteringEnabled = true;
  list.showHelp = false;
}

std::pair<pickerModel, tui::Cmd> pickerModel::Update(const tui::Msg& msg) const {
  // Update is const: it works on a copy, so the caller's model stays as it was, while the shared
  // cache and items are the same objects in both.
  pickerModel next = *this;
  tui::Cmd cmd = next.update(msg);
  return {std::move(next), std::move(cmd)};
}

tui::Cmd pickerModel::update(const tui::Msg& msg) {
  // The filter state is read before list.update, which may apply or close the filter on this very
  // key; the decisions below need the state the key was pressed in.
  bool wasFiltering = list.filterState() == tui::FilterState::Filtering;
  bool filterWasEmpty = list.filterText().empty();
  tui::Cmd cmd = list.update(msg);

  if (auto* size = std::get_if<tui::WindowSizeMsg>(&msg)) applySize(size->width, size->height);

  if (auto* key = std::get_if<tui::Key>(&msg)) {
    const std::string name = key->name();
    // While the filter input is open, "q" and Escape belong to the filter, so only Ctrl+C cancels.
    bool cancelKey = wasFiltering ? name == "ctrl+c" : (name == "q" || name == "esc" || name == "ctrl+c");
    if (cancelKey) {
      cancel = true;
      return tui::Cmd::Quit();
    }
    // Enter while typing a filter chooses only if the filter was empty or the list has just
    // applied it; when nothing matched, the list drops the filter and nothing is chosen.
    bool chooses = name == "enter" &&
                   (!wasFiltering || filterWasEmpty || list.filterState() == tui::FilterState::FilterApplied);
    if (chooses) {
      // With no entry at the cursor, Enter falls through and only refreshes the preview.
      if (auto* item = itemAtCursor()) {
        selected = item->log.Path;
        return tui::Cmd::Quit();
      }
    }
  }
  updatePreview();
  return cmd;
}

void pickerModel::applySize(int width, int height) {
  auto [listWidth, previewWidth] = splitWidth(width);
  auto [lw, lh] = paneContentSize(listWidth, height, listPaneStyle);
  list.setSize(lw, lh);
  auto [cw, ch] = paneContentSize(previewWidth, height, previewPaneStyle);
  viewport.width = cw;
  // One row is kept for the "Preview" title that View puts above the viewport; a height of 1 stays
  // 1.
  viewport.height = ch > 1 ? ch - 1 : ch;
}

const logItem* pickerModel::itemAtCursor() const {
  auto index = list.selectedIndex();
  return index ? &(*items_)[*index] : nullptr;
}

void pickerModel::updatePreview() {
  const logItem* item = itemAtCursor();
  if (!item) return;
  const std::string& path = item->log.Path;
  // An unchanged path keeps the viewport and its scroll position; only a new log resets to the
  // top.
  if (path.empty() || path == lastPreview) return;
  auto cached = previewCache->find(path);
  if (cached == previewCache->end()) {
    std::string text = preview ? preview(path) : preview::transcriptPreview(path);
    cached = previewCache->emplace(path, std::move(text)).first;
  }
  // An empty preview, such as the "" a preview gives for an unopenable file, shows kNoPreview
  // instead.
  viewport.setContent(cached->second.empty() ? kNoPreview : std::string_view(cached->second));
  viewport.gotoTop();
  lastPreview = path;
}

std::string pickerModel::View() const {
  std::string left = listPaneStyle.render(list.View());
  std::string previewBody = previewTitleStyle.render("Preview") + "\n" + viewport.view();
  std::string right = previewPaneStyle.render(tui::trimBlank(previewBody));
  return tui::joinHorizontal({left, right});
}

Result<std::string> pickWithTerminalUI(const std::vector<sessions::LogFile>& logs,
                                       preview::PreviewFn preview, tui::TerminalIO& terminal,
                                       tui::ProgramOptions options) {
  auto final = tui::runProgram(pickerModel(logs, std::move(preview)), terminal, options);
  if (!final) return std::unexpected(final.error());
  // Neither cancelled nor chosen leaves selected empty, so the result is "" with no error.
  if (final->cancel) return fail("selection cancelled");
  return final->selected;
}

Result<std::string> pickWithTerminalUI(const std::vector<sessions::LogFile>& logs,
                                       preview::PreviewFn preview) {
  tui::TtyTerminal terminal;
  return pickWithTerminalUI(logs, std::move(preview), terminal);
}

}  // namespace murmex::pickers
