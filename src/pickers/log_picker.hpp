#pragma once
// The log picker: a filterable list of session logs beside a pane with the preview of the log
// under the cursor.
//
// Keys, besides the list's own (tui/list.hpp):
// - while browsing: "q", Escape and Ctrl+C cancel ("selection cancelled"); Enter chooses the
//   log at the cursor. Alt+Q and Alt+Enter do neither.
// - while the filter input is open, typing goes to the filter: "q" is typed, Escape closes
//   the filter (a second Escape then cancels), Ctrl+C cancels. Enter applies the filter and
//   chooses the best match at once; with the filter text still empty it chooses the entry at
//   the cursor (the first); when nothing matches, the list drops the filter and nothing is
//   chosen, so the user can try again.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error.hpp"
#include "preview/preview_fn.hpp"
#include "sessions/log_file.hpp"
#include "tui/list.hpp"
#include "tui/program.hpp"
#include "tui/terminal.hpp"
#include "tui/viewport.hpp"

namespace murmex::pickers {

// One list entry of the log picker.
struct logItem {
  sessions::LogFile log;

  std::string Title() const;        // the working directory
  std::string Description() const;  // ModTime in local time, "2025-03-07 09:05"
  std::string FilterValue() const;  // Path, a space, Preview
};

class pickerModel {
 public:
  pickerModel(const std::vector<sessions::LogFile>& logs, preview::PreviewFn previewFn);

  tui::List list;
  tui::Viewport viewport;
  std::string selected;
  bool cancel = false;
  std::shared_ptr<std::map<std::string, std::string>> previewCache;  // shared by all copies
  std::string lastPreview;
  preview::PreviewFn preview;

  tui::Cmd Init() const { return tui::Cmd::none(); }
  std::pair<pickerModel, tui::Cmd> Update(const tui::Msg& msg) const;
  std::string View() const;

 private:
  tui::Cmd update(const tui::Msg& msg);
  void applySize(int width, int height);
  void updatePreview();
  const logItem* itemAtCursor() const;

  std::shared_ptr<const std::vector<logItem>> items_;
};

// Shows the picker and returns the chosen log's Path; the error "selection cancelled"; or the
// event loop's error. Ended by an interrupt or terminate signal: "" and no error. Without a
// preview function, the Codex transcript preview is used.
Result<std::string> pickWithTerminalUI(const std::vector<sessions::LogFile>& logs,
                                       preview::PreviewFn preview);

// The same on a given terminal (tests drive it with a scripted one).
Result<std::string> pickWithTerminalUI(const std::vector<sessions::LogFile>& logs,
                                       preview::PreviewFn preview, tui::TerminalIO& terminal,
                                       tui::ProgramOptions options = {});

}  // namespace murmex::pickers
