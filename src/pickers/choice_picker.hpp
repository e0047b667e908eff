#pragma once
// The choice picker: one value out of a short fixed list, shown under a title, without a
// preview pane and without filtering ("/" does nothing). Keys: the list's navigation keys,
// Enter chooses, "q", Escape and Ctrl+C cancel.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"
#include "tui/list.hpp"
#include "tui/program.hpp"
#include "tui/terminal.hpp"

namespace murmex::pickers {

struct choiceItem {
  std::string value;  // returned when chosen
  std::string title;  // shown
  std::string desc;   // shown under the title
};

class choiceModel {
 public:
  choiceModel(const std::vector<choiceItem>& choices, std::string_view title);

  tui::List list;
  std::string selected;
  bool cancel = false;

  tui::Cmd Init() const { return tui::Cmd::none(); }
  std::pair<choiceModel, tui::Cmd> Update(const tui::Msg& msg) const;
  std::string View() const { return list.View(); }

 private:
  tui::Cmd update(const tui::Msg& msg);
  std::vector<std::string> values_;
};

// The chosen choice's value; "no choices available" (before touching the terminal) when there
// are none; "selection cancelled"; or the event loop's error. Ended by a signal: "", no error.
Result<std::string> pickChoiceWithTerminalUI(const std::vector<choiceItem>& choices,
                                             std::string_view title);

// The same on a given terminal (tests drive it with a scripted one).
Result<std::string> pickChoiceWithTerminalUI(const std::vector<choiceItem>& choices,
                                             std::string_view title, tui::TerminalIO& terminal,
                                             tui::ProgramOptions options = {});

}  // namespace murmex::pickers
