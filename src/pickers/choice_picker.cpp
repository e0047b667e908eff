/*
 * Builds the choice picker's model over a list widget and runs it in the terminal event loop.
 * Update copies the model, applies the message to the copy and returns that copy with a command,
 * so the loop replaces its model at each step. The cancel and selected fields of the final model
 * are what pickChoiceWithTerminalUI reads once the loop quits.
 */
#include "pickers/choice_picker.hpp"

#include "pickers/picker_style.hpp"

namespace murmex::pickers {

namespace {

std::vector<tui::ListEntry> entriesFor(const std::vector<choiceItem>& choices) {
  std::vector<tui::ListEntry> entries;
  entries.reserve(choices.size());
  for (auto& c : choices) entries.push_back({c.title, c.desc, c.value});
  return entries;
}

}  // namespace

choiceModel::choiceModel(const std::vector<choiceItem>& choices, std::string_view title)
    : list(entriesFor(choices), plainListDelegate(), 0, 0) {
  // values_ keeps the values in list order, so a selected index maps straight back to a value.
  for (auto& c : choices) values_.push_back(c.value);
  list.title = std::string(title);
  list.titleStyle.reverse = true;
  list.titleStyle.bold = true;
  list.showStatusBar = false;
  list.filteringEnabled = false;
  list.showHelp = false;
}

std::pair<choiceModel, tui::Cmd> choiceModel::Update(const tui::Msg& msg) const {
  choiceModel next = *this;
  tui::Cmd cmd = next.update(msg);
  return {std::move(next), std::move(cmd)};
}

tui::Cmd choiceModel::update(const tui::Msg& msg) {
  // The list sees every message first, so its navigation keys move the cursor; its command is
  // returned unless a key here ends the program.
  tui::Cmd cmd = list.update(msg);
  if (auto* size = std::get_if<tui::WindowSizeMsg>(&msg)) list.setSize(size->width, size->height);
  if (auto* key = std::get_if<tui::Key>(&msg)) {
    const std::string name = key->name();
    if (name == "q" || name == "esc" || name == "ctrl+c") {
      cancel = true;
      return tui::Cmd::Quit();
    }
    if (name == "enter") {
      // Enter with no selected entry does nothing beyond what the list already did.
      if (auto index = list.selectedIndex()) {
        selected = values_[*index];
        return tui::Cmd::Quit();
      }
    }
  }
  return cmd;
}

Result<std::string> pickChoiceWithTerminalUI(const std::vector<choiceItem>& choices,
                                             std::string_view title, tui::TerminalIO& terminal,
                                             tui::ProgramOptions options) {
  if (choices.empty()) return fail("no choices available");
  auto final = tui::runProgram(choiceModel(choices, title), terminal, options);
  // An error from the event loop is passed through unchanged.
  if (!final) return std::unexpected(final.error());
  if (final->cancel) return fail("selection cancelled");
  return final->selected;
}

Result<std::string> pickChoiceWithTerminalUI(const std::vector<choiceItem>& choices,
                                             std::string_view title) {
  if (choices.empty()) return fail("no choices available");
  tui::TtyTerminal terminal;
  return pickChoiceWithTerminalUI(choices, title, terminal);
}

}  // namespace murmex::pickers
