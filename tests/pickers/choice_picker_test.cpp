/*
 * Tests choiceModel by feeding it messages through Update, covering page size, the drawn view and
 * key handling. It then runs pickChoiceWithTerminalUI against a FakeTerminal with scripted input.
 * feed threads the model through each Update in order and can keep the last command, so a test
 * sees whether the final message asked to quit.
 */
#include "pickers/choice_picker.hpp"

#include <gtest/gtest.h>

#include "tui/fake_terminal.hpp"
#include "tui/style.hpp"

namespace murmex::pickers {
namespace {

using tui::testing::FakeTerminal;

// The first string of each item is what a selection returns, as the Keys cases show.
const std::vector<choiceItem> kSources{{"codex", "Codex", "Select from local sessions"},
                                       {"claude", "Claude Code", "Select from local sessions"},
                                       {"pi", "Pi", "Select from local sessions"}};

tui::Key key(std::string name) {
  tui::Key k;
  k.base = std::move(name);
  // A one-character name is marked as typed text; longer names such as "down" or "enter" are named
  // keys.
  k.text = k.base.size() == 1;
  return k;
}

// Commands returned by Update are never run here; only the last one is kept in *last.
choiceModel feed(choiceModel m, const std::vector<tui::Msg>& msgs, tui::Cmd* last = nullptr) {
  for (auto& msg : msgs) {
    auto [next, cmd] = m.Update(msg);
    m = std::move(next);
    if (last) *last = cmd;
  }
  return m;
}

TEST(ChoicePicker, PageSizeByTerminalHeight) {
  struct Case {
    int height, perPage, pages;
  };
  // At height 24 all three items fit on one page (7 per page). At height 8 only one fits, giving 3
  // pages. The view always fills exactly height rows.
  for (auto c : {Case{24, 7, 1}, Case{12, 3, 1}, Case{11, 2, 2}, Case{9, 2, 2}, Case{8, 1, 3}, Case{5, 1, 3}}) {
    choiceModel m = feed(choiceModel(kSources, "Select import source"), {tui::WindowSizeMsg{80, c.height}});
    EXPECT_EQ(m.list.perPage(), c.perPage) << c.height;
    EXPECT_EQ(m.list.totalPages(), c.pages) << c.height;
    auto rows = tui::splitLines(tui::stripSgr(m.View()));
    EXPECT_EQ(rows.size(), static_cast<size_t>(c.height));
    EXPECT_EQ(rows.back().empty(), c.pages == 1) << "page indicator in the last row at " << c.height;
  }
}

TEST(ChoicePicker, ViewShowsTheTitleReversedAndBold) {
  // Colours are off so the exact attribute bytes can be compared. The checks are EXPECTs, so the
  // restore at the end is still reached.
  tui::setColorsEnabled(false);
  choiceModel m = feed(choiceModel(kSources, "Select import source"), {tui::WindowSizeMsg{12, 12}});
  auto rows = tui::splitLines(m.View());
  // At width 12 the title keeps 11 characters plus the ellipsis, bold and reversed; the item under
  // the cursor gets the same attributes.
  EXPECT_EQ(rows[0], "\x1b[1;7mSelect impo…\x1b[0m");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "\x1b[1;7mCodex\x1b[0m");
  EXPECT_EQ(rows[5], "Claude Code");
  tui::setColorsEnabled(true);
}

TEST(ChoicePicker, Keys) {
  struct Case {
    const char* what;
    std::vector<tui::Msg> keys;
    bool quit;
    bool cancel;
    std::string selected;
  };
  // "/" does not open a filter here, so the typed x is ignored and enter picks the first source; G
  // moves to the last.
  const Case cases[] = {
      {"enter on the second returns the value", {key("down"), key("enter")}, true, false, "claude"},
      {"slash does nothing", {key("/"), key("x"), key("enter")}, true, false, "codex"},
      {"end then enter", {key("G"), key("enter")}, true, false, "pi"},
      {"esc cancels", {key("esc")}, true, true, ""},
      {"q cancels", {key("q")}, true, true, ""},
  };
  for (auto& c : cases) {
    tui::Cmd last;
    choiceModel m = feed(choiceModel(kSources, "t"), {tui::WindowSizeMsg{80, 24}});
    m = feed(m, c.keys, &last);
    EXPECT_EQ(last.quit, c.quit) << c.what;
    EXPECT_EQ(m.cancel, c.cancel) << c.what;
    EXPECT_EQ(m.selected, c.selected) << c.what;
    EXPECT_EQ(m.list.filterState(), tui::FilterState::Unfiltered) << c.what;
  }
}

TEST(ChoicePicker, EventLoopOutcomes) {
  FakeTerminal untouched;
  // An empty list fails before the terminal is opened: no open and no output.
  EXPECT_EQ(pickChoiceWithTerminalUI({}, "t", untouched).error().message, "no choices available");
  EXPECT_EQ(untouched.opens, 0);
  EXPECT_TRUE(untouched.output.empty());

  FakeTerminal term;
  // One scripted read delivers the raw bytes that move down and press enter, so the second source
  // comes back.
  term.script.push_back({FakeTerminal::bytes("\x1b[B\r")});
  EXPECT_EQ(pickChoiceWithTerminalUI(kSources, "Select import source", term).value(), "claude");
  FakeTerminal cancelled;
  cancelled.script.push_back({FakeTerminal::bytes("\x03")});
  EXPECT_EQ(pickChoiceWithTerminalUI(kSources, "t", cancelled).error().message, "selection cancelled");
}

}  // namespace
}  // namespace murmex::pickers
