/*
 * Keeps the entries and a fuzzy index over their filter values behind shared pointers, so each
 * copy that Update makes shares them, along with the current matches and the generation counter.
 * Edits to the filter text start a ranking run on a background thread, tagged with a new
 * generation that is also stored in the shared atomic. update accepts a FilterMatchesMsg only when
 * its generation is still current. Browsing keys move a cursor over the visible entries, either
 * every entry or the matches in rank order. View draws the title bar, a blank row, one page of
 * entries and the page indicator.
 */
#include "tui/list.hpp"

#include <algorithm>

#include "text/sanitize.hpp"
#include "tui/clipboard.hpp"
#include "text/width.hpp"

namespace murmex::tui {

namespace {

constexpr size_t kFilterCharLimit = 64;

bool isAny(const std::string& name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string firstLine(std::string_view s) {
  auto nl = s.find('\n');
  return std::string(nl == std::string_view::npos ? s : s.substr(0, nl));
}

}  // namespace

// The index is built in entry order, so each Ranked::index and each index passed to positions() is
// a position in entries_.
List::List(std::vector<ListEntry> entries, DelegateSettings delegate, int width, int height)
    : latest_(std::make_shared<std::atomic<uint64_t>>(0)), delegate_(delegate) {
  std::vector<std::string> values;
  values.reserve(entries.size());
  for (auto& e : entries) values.push_back(e.filterValue);
  index_ = std::make_shared<const FuzzyIndex>(values);
  entries_ = std::make_shared<const std::vector<ListEntry>>(std::move(entries));
  input_.prompt = "Filter: ";
  input_.charLimit = kFilterCharLimit;
  setSize(width, height);
}

void List::setSize(int width, int height) {
  width_ = width;
  height_ = height;
  clampCursor();
}

size_t List::visibleCount() const { return matches_ ? matches_->size() : entries_->size(); }

// For example, height 24 leaves 21 rows; at the default entry height 2 and spacing 1 that gives 7
// entries per page. A tiny or negative row count still yields one page row.
int List::perPage() const {
  int rows = height_ - 3;  // title bar, the blank row below it, the page indicator
  int per = rows / (delegate_.height + delegate_.spacing);
  return std::max(per, 1);
}

// Rounds up: 15 visible entries at 7 per page give 3 pages. With nothing visible the count is
// still 1.
int List::totalPages() const {
  auto per = static_cast<size_t>(perPage());
  return std::max(1, static_cast<int>((visibleCount() + per - 1) / per));
}

std::optional<size_t> List::selectedIndex() const {
  // This happens only when nothing is visible, since clampCursor otherwise keeps the cursor below
  // the count.
  if (cursor_ >= visibleCount()) return std::nullopt;
  return matches_ ? (*matches_)[cursor_].index : cursor_;
}

// Keeps the cursor on a visible entry after the size or the visible set changes, or at 0 when the
// list is empty.
void List::clampCursor() {
  size_t count = visibleCount();
  if (count == 0) {
    cursor_ = 0;
  } else if (cursor_ >= count) {
    cursor_ = count - 1;
  }
}

std::pair<List, Cmd> List::Update(const Msg& msg) const {
  // Works on a copy, so the caller's model is left unchanged; the copy still shares entries,
  // index, matches and the generation counter.
  List next = *this;
  Cmd cmd = next.update(msg);
  return {std::move(next), std::move(cmd)};
}

Cmd List::update(const Msg& msg) {
  if (auto* result = std::get_if<FilterMatchesMsg>(&msg)) {
    // Drops results for older text, results that arrive after the filter was closed, and runs that
    // returned no matches vector.
    if (result->generation != generation_ || state_ == FilterState::Unfiltered || !result->matches) {
      return Cmd::none();
    }
    matches_ = result->matches;
    received_ = result->generation;
    matchedPattern_ = requestedPattern_;
    // While typing, each new result puts the cursor back on the best match; with a filter already
    // applied, the cursor keeps its place, clamped to the new count.
    if (state_ == FilterState::Filtering) cursor_ = 0;
    clampCursor();
    return Cmd::none();
  }
  if (auto* key = std::get_if<Key>(&msg)) {
    return state_ == FilterState::Filtering ? updateFiltering(*key) : updateBrowsing(*key);
  }
  return Cmd::none();
}

Cmd List::updateBrowsing(const Key& key) {
  const std::string name = key.name();
  size_t count = visibleCount();
  auto per = static_cast<size_t>(perPage());
  if (isAny(name, {"up", "k"})) {
    if (cursor_ > 0) --cursor_;
  } else if (isAny(name, {"down", "j"})) {
    if (cursor_ + 1 < count) ++cursor_;
  } else if (isAny(name, {"left", "h", "pgup", "b", "u"})) {
    // page() > 0 means the cursor is at least one page in, so this cannot underflow, and the
    // cursor keeps its row within the page. With 7 per page, cursor 10 becomes 3.
    if (page() > 0) cursor_ -= per;
  } else if (isAny(name, {"right", "l", "pgdown", "f", "d"})) {
    // Capped at the last entry: with 15 entries and 7 per page, cursor 10 moves to 14 rather than
    // 17.
    if (page() + 1 < totalPages()) cursor_ = std::min(cursor_ + per, count - 1);
  } else if (isAny(name, {"home", "g"})) {
    cursor_ = 0;
  } else if (isAny(name, {"end", "G"})) {
    cursor_ = count ? count - 1 : 0;
  } else if (name == "/") {
    if (filteringEnabled && !entries_->empty()) {
      state_ = FilterState::Filtering;
      input_.focused = true;
      input_.cursorEnd();
      // Starting a filter puts the cursor at the top, where the best matches will appear.
      cursor_ = 0;
    }
  } else if (name == "esc") {
    if (state_ == FilterState::FilterApplied) {
      resetFiltering();
    } else {
      return Cmd::Quit();
    }
  } else if (name == "q" || name == "ctrl+c") {
    return Cmd::Quit();
  }
  return Cmd::none();
}

Cmd List::updateFiltering(const Key& key) {
  const std::string name = key.name();
  if (name == "esc") {
    resetFiltering();
    return Cmd::none();
  }
  if (name == "ctrl+c") return Cmd::Quit();
  if (name == "ctrl+v") {
    // The clipboard is read when the command runs on a background thread. The text comes back as a
    // paste key, whose empty name falls through to input_.update below.
    auto read = clipboard ? clipboard : std::function<std::string()>(readClipboard);
    return Cmd{[read]() -> Msg { return Key{{}, false, false, true, read()}; }, false};
  }
  if (isAny(name, {"enter", "tab", "shift+tab", "ctrl+k", "up", "ctrl+j", "down"})) {
    // An empty filter cannot be applied, so these keys leave the input open.
    if (input_.value().empty()) return Cmd::none();
    applyFilterNow();
    // A filter that matches nothing is not kept: the list goes back to showing every entry.
    if (visibleCount() == 0) {
      resetFiltering();
    } else {
      state_ = FilterState::FilterApplied;
      input_.focused = false;
      clampCursor();
    }
    return Cmd::none();
  }
  // When input_.update returns false, no new run starts and the current matches stay.
  if (!input_.update(key)) return Cmd::none();
  return requestFilter();
}

Cmd List::requestFilter() {
  std::string pattern = input_.value();
  // When the text only grew, just the current matches can still match.
  std::shared_ptr<const std::vector<Ranked>> narrowFrom;
  // Narrowing is allowed only when matches_ answers the newest text and that text is a prefix of
  // the new one. For example, matches for "ab" can be narrowed for "abc", but not for "ac".
  if (matches_ && received_ == generation_ && !matchedPattern_.empty() && pattern.starts_with(matchedPattern_)) {
    narrowFrom = matches_;
  }
  // Storing the new generation in the shared atomic lets runs started for older text see that they
  // are out of date.
  ++generation_;
  latest_->store(generation_, std::memory_order_relaxed);
  requestedPattern_ = pattern;
  if (pattern.empty()) {
    // Every entry matches the empty text; no need for a background run.
    matches_.reset();
    matchedPattern_.clear();
    received_ = generation_;
    cursor_ = 0;
    return Cmd::none();
  }
  auto index = index_;
  auto latest = latest_;
  uint64_t generation = generation_;
  // The lambda captures shared pointers and copies, so it can outlive this List copy.
  return Cmd{[index, latest, generation, pattern, narrowFrom]() -> Msg {
               std::optional<std::vector<Ranked>> ranked;
               if (narrowFrom) {
                 std::vector<uint32_t> candidates;
                 candidates.reserve(narrowFrom->size());
                 for (auto& r : *narrowFrom) candidates.push_back(r.index);
                 // The previous matches are in rank order; their entry indexes are sorted
                 // ascending before rankWithin gets them.
                 std::sort(candidates.begin(), candidates.end());
                 ranked = index->rankWithin(pattern, candidates, latest.get(), generation);
               } else {
                 ranked = index->rank(pattern, latest.get(), generation);
               }
               // A run whose ranking returned nothing reports null matches, which update drops.
               if (!ranked) return FilterMatchesMsg{generation, nullptr};
               return FilterMatchesMsg{
                   generation, std::make_shared<const std::vector<Ranked>>(std::move(*ranked))};
             },
             false};
}

// Applying a filter must act on the text as typed, even when keys arrived faster than the
// background run: then the matches are computed here.
void List::applyFilterNow() {
  // Matches already answer the current text, so no work is needed. Callers only get here with
  // non-empty text.
  if (received_ == generation_) return;
  auto ranked = index_->rank(input_.value());
  matches_ = std::make_shared<const std::vector<Ranked>>(std::move(*ranked));
  matchedPattern_ = input_.value();
  received_ = generation_;
  cursor_ = 0;
}

void List::resetFiltering() {
  state_ = FilterState::Unfiltered;
  input_.reset();
  input_.focused = false;
  matches_.reset();
  matchedPattern_.clear();
  // Bumping the generation makes any result still on its way stale. Setting received_ to the same
  // value marks nothing as pending.
  ++generation_;
  latest_->store(generation_, std::memory_order_relaxed);
  received_ = generation_;
  clampCursor();
}

std::string List::titleBarView() const {
  // While the input is open it takes the title's place, cut to at least one column.
  if (state_ == FilterState::Filtering) return cutStyled(input_.view(), std::max(width_, 1));
  if (!showTitle || title.empty()) return {};
  return titleStyle.render(text::truncateWidth(text::displayLine(title), std::max(width_, 1)));
}

namespace {

// The title with the clusters that hold a matched code point underlined; the cursor's entry
// is drawn in bold reverse video. A cut title keeps its "…" free of the underline.
std::string styledTitle(std::string_view title, bool cut, const std::vector<uint32_t>& positions,
                        bool selected) {
  std::string line, run;
  bool runUnderlined = false;
  auto flush = [&] {
    if (run.empty()) return;
    // The selected entry's title is bold and reverse; runs are underlined where they hold a match.
    std::string open = sgr(selected, selected, runUnderlined, -1);
    line += open + run + (open.empty() ? "" : std::string(kReset));
    run.clear();
  };
  // Counts code points from the start of the title. positions must be ascending code point indexes
  // for the loop below to consume them in order.
  uint32_t codePoint = 0;
  size_t next = 0;
  text::forEachCluster(title, [&](const text::Cluster& c) {
    uint32_t points = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "é" as two bytes
    // counts 1, and "e" plus a combining accent counts 2.
    for (char b : c.bytes) points += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    bool underlined = false;
    // Consumes every position before the end of this cluster. The cluster is underlined when any
    // of them falls inside it, so a match on part of a cluster underlines the whole cluster.
    for (; next < positions.size() && positions[next] < codePoint + points; ++next) {
      underlined = underlined || positions[next] >= codePoint;
    }
    if (underlined != runUnderlined) flush();
    runUnderlined = underlined;
    run.append(c.bytes);
    codePoint += points;
    return true;
  });
  if (cut) {
    // Ends an underlined run first, so the ellipsis gets its own plain run.
    if (runUnderlined) flush();
    runUnderlined = false;
    run += "…";
  }
  flush();
  return line;
}

}  // namespace

std::string List::entryView(size_t visibleIndex) const {
  size_t entryIndex = matches_ ? (*matches_)[visibleIndex].index : visibleIndex;
  const ListEntry& entry = (*entries_)[entryIndex];
  int width = std::max(width_, 1);
  // No entry is highlighted while the filter input has focus.
  bool selected = visibleIndex == cursor_ && state_ != FilterState::Filtering;

  std::string titleText = text::displayLine(entry.title);
  // A title too wide is cut one column short to fit the "…". At width 10, a 14-column title shows
  // 9 columns plus the ellipsis.
  bool cut = text::displayWidth(titleText) > width;
  std::string_view shown = cut ? text::cutToWidth(titleText, width - 1) : std::string_view(titleText);
  std::vector<uint32_t> positions;
  // Matched characters are underlined only while a non-empty filter is being typed or is applied.
  if (state_ != FilterState::Unfiltered && !input_.value().empty()) {
    positions = index_->positions(input_.value(), entryIndex);
  }
  std::string line = styledTitle(shown, cut, positions, selected);
  if (!delegate_.showDescription) return line;

  // Only the description's first line is shown, cut to the width. On the selected entry it is
  // drawn in reverse video without bold.
  std::string desc = text::truncateWidth(text::displayLine(firstLine(entry.description)), width);
  std::string open = sgr(false, selected, false, -1);
  if (!desc.empty() && !open.empty()) desc = open + desc + std::string(kReset);
  return line + "\n" + desc;
}

std::string List::paginationView() const {
  int pages = totalPages();
  if (!showPagination || pages <= 1) return {};
  // When there are more pages than columns for dots, the indicator falls back to text such as
  // "3/12".
  if (pages > std::max(width_, 1)) {
    return std::to_string(page() + 1) + "/" + std::to_string(pages);
  }
  std::string out;
  // Other pages are shown in colour 8 when colours are on, or as a middle dot otherwise.
  std::string inactive = colorsEnabled() ? sgr(false, false, false, 8) + "•" + std::string(kReset) : "·";
  for (int p = 0; p < pages; ++p) out += p == page() ? "•" : inactive;
  return out;
}

std::string List::View() const {
  std::vector<std::string> lines;
  lines.push_back(titleBarView());
  lines.emplace_back();

  // These rows plus the title bar, the blank row and the indicator make up height_.
  int itemRows = std::max(height_ - 3, 0);
  std::vector<std::string> items;
  auto per = static_cast<size_t>(perPage());
  size_t first = static_cast<size_t>(page()) * per;
  size_t last = std::min(first + per, visibleCount());
  for (size_t i = first; i < last; ++i) {
    if (i != first) {
      // Spacing rows go between entries, never before the first one on a page.
      for (int s = 0; s < delegate_.spacing; ++s) items.emplace_back();
    }
    for (auto& l : splitLines(entryView(i))) items.push_back(std::move(l));
  }
  while (static_cast<int>(items.size()) < itemRows) items.emplace_back();
  for (auto& l : items) lines.push_back(std::move(l));
  lines.push_back(paginationView());
  return joinLines(lines);
}

}  // namespace murmex::tui
