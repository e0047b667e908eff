/*
 * Tests List, the filterable paged list. makeList builds entries named titleN, descN and valueN,
 * and the filter matches on the value. press() drives update() the way the event loop would: a key
 * may return a Cmd whose run function does the matching, and its message is fed straight back. The
 * filter moves between Unfiltered, Filtering and FilterApplied. Each result carries a generation,
 * so results from older keystrokes are ignored.
 */
#include "tui/list.hpp"

#include <gtest/gtest.h>

namespace murmex::tui {
namespace {

Key key(std::string name) {
  Key k;
  k.base = std::move(name);
  // A one-byte name, or one starting with a UTF-8 lead byte, counts as typed text; longer ASCII
  // names such as down or enter are special keys.
  k.text = k.base.size() == 1 || static_cast<unsigned char>(k.base[0]) >= 0x80;
  return k;
}

List makeList(int count, int height = 12, int width = 30) {
  std::vector<ListEntry> entries;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    entries.push_back({"title" + n, "desc" + n, "value" + n});
  }
  List l(std::move(entries), DelegateSettings{}, width, height);
  // Hiding the status bar and help gives the whole height to entries, which the page-size and
  // layout expectations rely on.
  l.showStatusBar = false;
  l.showHelp = false;
  return l;
}

// Feeds keys; runs background commands at once and feeds their results back.
void press(List& l, std::initializer_list<std::string> names) {
  for (auto& n : names) {
    // A result message may return a further command, so the loop keeps running until none is left.
    Cmd cmd = l.update(key(n));
    while (cmd.run) cmd = l.update(cmd.run());
  }
}

void type(List& l, std::string_view text) {
  for (char c : text) press(l, {std::string(1, c)});
}

TEST(List, PageSizeFollowsTheHeight) {
  struct Case {
    int height, perPage;
  };
  // Each entry takes three rows (title, description, gap), and three more rows go to the title, a
  // blank line and the page indicator. So (12 − 3) / 3 gives 3, (11 − 3) / 3 gives 2, 38 gives 11,
  // and any height too small still shows one entry.
  for (auto c : {Case{12, 3}, Case{11, 2}, Case{9, 2}, Case{8, 1}, Case{3, 1}, Case{0, 1}, Case{38, 11}}) {
    EXPECT_EQ(makeList(3, c.height).perPage(), c.perPage) << c.height;
  }
}

TEST(List, CursorMovesAndTurnsPagesWithoutWrapping) {
  // Height 9 gives two entries per page, so seven entries fill four pages, the last holding one.
  List l = makeList(7, 9);  // two per page, four pages
  struct Step {
    std::string key;
    size_t cursor;
    int page;
  };
  // up and down move by one; right, l and pgdown move by a page and keep the position within the
  // page; left, b, u and h move back. None of them wraps: up at the first entry and down or pgdown
  // at the last stay put.
  const Step steps[] = {{"up", 0, 0},   {"down", 1, 0},   {"j", 2, 1},    {"right", 4, 2},
                        {"l", 6, 3},    {"pgdown", 6, 3}, {"down", 6, 3}, {"left", 4, 2},
                        {"k", 3, 1},    {"home", 0, 0},   {"G", 6, 3},    {"g", 0, 0},
                        {"end", 6, 3},  {"b", 4, 2},      {"u", 2, 1},    {"h", 0, 0}};
  for (auto& s : steps) {
    press(l, {s.key});
    EXPECT_EQ(l.cursor(), s.cursor) << s.key;
    EXPECT_EQ(l.page(), s.page) << s.key;
  }
}

TEST(List, QuitKeysAndEscapeWithAFilter) {
  List l = makeList(3);
  EXPECT_TRUE(l.update(key("q")).quit);
  EXPECT_TRUE(l.update(key("esc")).quit);
  EXPECT_TRUE(l.update(key("ctrl+c")).quit);
  press(l, {"/"});
  type(l, "1");
  press(l, {"enter"});
  ASSERT_EQ(l.filterState(), FilterState::FilterApplied);
  // esc first removes an applied filter instead of quitting.
  EXPECT_FALSE(l.update(key("esc")).quit);  // first removes the filter
  EXPECT_EQ(l.filterState(), FilterState::Unfiltered);
  EXPECT_EQ(l.visibleCount(), 3u);
}

TEST(List, FilterTypingApplyingAndCancelling) {
  List l = makeList(12, 40);
  press(l, {"down", "down", "/"});
  EXPECT_EQ(l.filterState(), FilterState::Filtering);
  // Starting a filter resets the cursor to the first visible entry.
  EXPECT_EQ(l.cursor(), 0u);
  type(l, "e1");  // value1, value10, value11
  EXPECT_EQ(l.visibleCount(), 3u);
  // The cursor sits on the first match, value1, which is entry 1.
  EXPECT_EQ(l.selectedIndex(), 1u);
  // While filtering, a movement key applies the filter before moving.
  press(l, {"down"});  // applies
  EXPECT_EQ(l.filterState(), FilterState::FilterApplied);
  press(l, {"down"});
  EXPECT_EQ(l.selectedIndex(), 10u);
  press(l, {"/", "backspace", "backspace", "esc"});
  EXPECT_EQ(l.filterState(), FilterState::Unfiltered);
  EXPECT_EQ(l.visibleCount(), 12u);

  // Apply keys do nothing on an empty filter; nothing matching removes the filter.
  press(l, {"/", "enter"});
  EXPECT_EQ(l.filterState(), FilterState::Filtering);
  type(l, "zzz");
  EXPECT_EQ(l.visibleCount(), 0u);
  EXPECT_FALSE(l.selectedIndex().has_value());
  // With no matches, enter removes the filter instead of applying an empty result.
  press(l, {"enter"});
  EXPECT_EQ(l.filterState(), FilterState::Unfiltered);
  EXPECT_EQ(l.visibleCount(), 12u);
}

TEST(List, FilterTextHoldsAtMost64Characters) {
  List l = makeList(1);
  press(l, {"/"});
  // Seventy three-byte characters are typed, but the text stops at 64 characters, which is 192
  // bytes.
  for (int i = 0; i < 70; ++i) l.update(key("日"));
  EXPECT_EQ(l.filterText().size(), 64u * 3);
  Key paste;
  paste.paste = true;
  paste.pasted = "a\x1b[201~b";
  press(l, {"ctrl+u"});
  l.update(paste);
  EXPECT_EQ(l.filterText(), "a[201~b");  // control characters of a paste are dropped
}

TEST(List, NarrowingAsTheTextGrowsGivesTheSameOrderAsAFullRun) {
  std::vector<ListEntry> entries;
  std::vector<std::string> values;
  for (int i = 0; i < 300; ++i) {
    // Values alternate between two tails, /a-b/log and /ab/x.log, so each typing step changes both
    // which entries match and how they rank.
    std::string v = "/p/" + std::to_string(i * 7919 % 1000) + (i % 3 ? "/a-b/log" : "/ab/x.log");
    entries.push_back({"t", "d", v});
    values.push_back(v);
  }
  FuzzyIndex full(values);
  List l(std::move(entries), DelegateSettings{}, 30, 400);
  press(l, {"/"});
  std::string typed;
  for (std::string step : {"a", "b", "l", "backspace", "o", "g"}) {
    press(l, {step});
    // typed mirrors the filter text, including the backspace, so the expected order comes from a
    // full run over the same text.
    typed = step == "backspace" ? typed.substr(0, typed.size() - 1) : typed + step;
    auto expected = *full.rank(typed);
    ASSERT_EQ(l.visibleCount(), expected.size()) << typed;
    // Read the order back by applying the filter on a copy and walking its cursor down.
    std::vector<uint32_t> shown;
    // Walking a copy leaves the list under test in the Filtering state for the next step.
    List probe = l;
    press(probe, {"enter"});
    for (size_t i = 0; i < probe.visibleCount(); ++i) {
      shown.push_back(static_cast<uint32_t>(*probe.selectedIndex()));
      probe.update(key("down"));
    }
    std::vector<uint32_t> want;
    for (auto& r : expected) want.push_back(r.index);
    EXPECT_EQ(shown, want) << typed;
  }
}

TEST(List, CtrlVPastesTheClipboardIntoTheFilter) {
  List l = makeList(12, 40);
  // The clipboard text holds a line feed and an escape; both are dropped, leaving value1.
  l.clipboard = [] { return std::string("valu\ne1\x1b"); };
  press(l, {"ctrl+v"});  // not filtering: nothing
  EXPECT_EQ(l.filterState(), FilterState::Unfiltered);
  press(l, {"/", "ctrl+v"});
  EXPECT_EQ(l.filterText(), "value1");
  EXPECT_EQ(l.visibleCount(), 3u);
}

TEST(List, StaleOrSupersededResultsAreDropped) {
  List l = makeList(12, 40);
  press(l, {"/"});
  // Neither command is run yet, so their results can be delivered in reverse order.
  Cmd first = l.update(key("1"));
  Cmd second = l.update(key("1"));
  ASSERT_TRUE(first.run && second.run);
  l.update(second.run());  // "11": value11
  // The older generation arrives last and must not replace the newer result.
  l.update(first.run());   // "1": superseded, ignored
  EXPECT_EQ(l.visibleCount(), 1u);
  EXPECT_EQ(l.selectedIndex(), 11u);
}

TEST(List, ApplyingUsesTheTextAsTypedEvenBeforeTheResultArrives) {
  List l = makeList(12, 40);
  press(l, {"/"});
  l.update(key("1"));
  l.update(key("1"));  // results never delivered
  // enter filters on the typed text 11 by itself, even though neither background result arrived.
  l.update(key("enter"));
  EXPECT_EQ(l.filterState(), FilterState::FilterApplied);
  EXPECT_EQ(l.visibleCount(), 1u);
  EXPECT_EQ(l.selectedIndex(), 11u);
}

TEST(List, ViewLaysOutTitleEntriesAndPageIndicator) {
  // The colour switch is global, so it is turned back on at the end of the test.
  setColorsEnabled(false);
  List l = makeList(5, 9, 12);
  l.title = "Pick one of these";
  l.titleStyle.reverse = true;
  std::string view = l.View();
  auto lines = splitLines(view);
  ASSERT_EQ(lines.size(), 9u);
  // Width 12 truncates the title with an ellipsis. The selected entry's title is bold reverse and
  // its description reverse.
  EXPECT_EQ(lines[0], "\x1b[7mPick one of…\x1b[0m");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "\x1b[1;7mtitle0\x1b[0m");
  EXPECT_EQ(lines[3], "\x1b[7mdesc0\x1b[0m");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "title1");
  EXPECT_EQ(lines[6], "desc1");
  // Three pages are drawn as dots, with the current page filled.
  EXPECT_EQ(lines[8], "•··");
  press(l, {"right", "right"});
  EXPECT_EQ(splitLines(l.View())[8], "··•");
  List narrow = makeList(5, 9, 2);
  // Too narrow for the dots, the indicator falls back to page/total.
  EXPECT_EQ(splitLines(narrow.View())[8], "1/3");
  // A single page leaves the indicator row empty.
  EXPECT_EQ(splitLines(makeList(2, 9).View())[8], "");
  setColorsEnabled(true);
}

TEST(List, FilterInputAndMatchUnderlines) {
  setColorsEnabled(false);
  std::vector<ListEntry> entries{{"abcdef", "d", "abcdef"}, {"xyz", "d", "xyz"}};
  List l(std::move(entries), DelegateSettings{}, 20, 9);
  press(l, {"/"});
  auto lines = splitLines(l.View());
  // The prompt draws the input cursor as a reverse-video space.
  EXPECT_EQ(lines[0], "Filter: \x1b[7m \x1b[0m");
  EXPECT_EQ(lines[2], "abcdef");  // dimmed entries look plain; no cursor while typing
  type(l, "bd");
  lines = splitLines(l.View());
  EXPECT_EQ(lines[0], "Filter: bd\x1b[7m \x1b[0m");
  // Matched characters are underlined; the entries are not highlighted while typing.
  EXPECT_EQ(lines[2], "a\x1b[4mb\x1b[0mc\x1b[4md\x1b[0mef");
  press(l, {"enter"});
  lines = splitLines(l.View());
  EXPECT_EQ(lines[0], "");
  // Once the filter is applied, the selected entry adds bold reverse, and each run of text gets
  // its own complete SGR sequence, with underline kept on matched characters.
  EXPECT_EQ(lines[2], "\x1b[1;7ma\x1b[0m\x1b[1;4;7mb\x1b[0m\x1b[1;7mc\x1b[0m\x1b[1;4;7md\x1b[0m\x1b[1;7mef\x1b[0m");
  setColorsEnabled(true);
}

}  // namespace
}  // namespace murmex::tui
