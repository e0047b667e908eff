/*
 * Checks terminal cell counting and the helpers built on it. displayWidth must count per grapheme
 * cluster, and cutToWidth and truncateWidth must keep whole clusters inside a cell budget.
 * neutralize must turn every C0 control and DEL into a visible symbol, and displayLine combines
 * tab expansion with that neutralising.
 */
#include "text/width.hpp"

#include <gtest/gtest.h>

#include "text/sanitize.hpp"

namespace murmex::text {
namespace {

TEST(DisplayWidth, CountsCellsPerGraphemeCluster) {
  struct Case {
    const char* what;
    std::string text;
    int width;
  };
  // A ZWJ family is one two-cell cluster, while a skin tone modifier adds its own two cells for
  // four in all. A variation selector adds nothing. An invalid byte is measured as one replacement
  // character.
  const Case cases[] = {
      {"ascii", "abc", 3},
      {"precomposed accent", "\xC3\xA9", 1},
      {"combining accent after ascii", "e\xCC\x81x", 2},
      {"CJK", "日本語", 6},
      {"hangul", "한글", 4},
      {"fullwidth latin", "\xEF\xBC\xA1", 2},
      {"halfwidth katakana", "\xEF\xBD\xB1", 1},
      {"emoji", "😀✅", 4},
      {"skin tone modifier, as terminals draw it", "👍🏽", 4},
      {"ZWJ family is one 2-cell cluster", "👨‍👩‍👧‍👦", 2},
      {"flag pair", "🇺🇸", 2},
      {"two flags", "🇺🇸🇯🇵", 4},
      {"heart with variation selector", "❤\xEF\xB8\x8F", 1},
      {"zero width space", "a\xE2\x80\x8B" "b", 2},
      {"box drawing and ellipsis", "─…", 2},
      {"invalid byte counts as U+FFFD", "a\xFF" "b", 3},
      {"control characters are zero", "a\x1b" "b", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.what;
}

TEST(CutToWidth, NeverSplitsACluster) {
  struct Case {
    std::string text;
    int width;
    std::string cut;
  };
  // A cluster that would cross the limit is left out whole, so the result can be narrower than
  // asked. Three cells of CJK text keep only one character.
  const Case cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 10, "abc"},
      {"abc", 0, ""},
      {"日本語", 3, "日"},       // the second character would need cells 3-4
      {"日本語", 4, "日本"},
      {"e\xCC\x81" "f", 1, "e\xCC\x81"},  // the accent stays with its letter
      {"a👨‍👩‍👧‍👦b", 2, "a"},
      {"a👨‍👩‍👧‍👦b", 3, "a👨‍👩‍👧‍👦"},
      {"🇺🇸🇯🇵", 3, "🇺🇸"},
  };
  for (const auto& c : cases) EXPECT_EQ(cutToWidth(c.text, c.width), c.cut) << c.text << " @" << c.width;
}

TEST(TruncateWidth, EndsWithEllipsisWithinTheWidth) {
  EXPECT_EQ(truncateWidth("short", 5), "short");
  // The ellipsis uses one cell of the budget, so width 8 keeps seven cells of text. On CJK text
  // width 5 and width 6 agree: two wide characters take four cells and the ellipsis one, and a
  // third wide character would not fit beside it at width 6.
  EXPECT_EQ(truncateWidth("/home/user/project", 8), "/home/u…");
  EXPECT_EQ(truncateWidth("日本語です", 6), "日本…");
  EXPECT_EQ(truncateWidth("日本語です", 5), "日本…");
  EXPECT_EQ(truncateWidth("abc", 1), "…");
  EXPECT_EQ(truncateWidth("abc", 0), "");
  // Every width from 1 to 11 over mixed ASCII, CJK, ZWJ and flag text must stay within the budget.
  for (int w = 1; w < 12; ++w) EXPECT_LE(displayWidth(truncateWidth("ab日本👨‍👩‍👧‍👦cd🇺🇸", w)), w) << w;
}

TEST(Neutralize, LeavesNoEscapeOrControlByte) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // An 8-bit CSI and a lone continuation byte both become U+FFFD rather than a control picture.
  const Case cases[] = {
      {"plain text untouched", "/home/日本 ok", "/home/日本 ok"},
      {"cursor movement", "\x1b[2J\x1b[H", "␛[2J␛[H"},
      {"colour", "\x1b[31mred\x1b[0m", "␛[31mred␛[0m"},
      {"OSC title with BEL", "\x1b]0;owned\x07", "␛]0;owned␇"},
      {"OSC 52 clipboard with ST", "\x1b]52;c;ZXZpbA==\x1b\\", "␛]52;c;ZXZpbA==␛\\"},
      {"bracketed paste end", "\x1b[201~", "␛[201~"},
      {"carriage return and backspace", "a\rb\x08", "a␍b␈"},
      {"tab and line feed without expansion", "a\tb\nc", "a␉b␊c"},
      {"DEL", "\x7f", "␡"},
      {"8-bit CSI", "\xC2\x9B" "2J", "\xEF\xBF\xBD" "2J"},
      {"invalid UTF-8 byte", "\x9b" "2J", "\xEF\xBF\xBD" "2J"},
  };
  for (const auto& c : cases) {
    std::string got = neutralize(c.in);
    EXPECT_EQ(got, c.out) << c.what;
    // Beyond the expected string, each output byte is checked to be neither a C0 control nor DEL,
    // so a wrong table row cannot let an escape through.
    for (unsigned char b : got) EXPECT_FALSE(b < 0x20 || b == 0x7f) << c.what;
  }
}

TEST(DisplayLine, ShowsTabsAsFourSpaces) {
  EXPECT_EQ(expandTabs("a\tb\t"), "a    b    ");
  // Tabs are expanded before neutralising; otherwise the tab would turn into its symbol instead of
  // spaces.
  EXPECT_EQ(displayLine("\tx\x1b"), "    x␛");
  // Tabs are a fixed four spaces, not tab stops: 2 + 4 + 2 gives 8 cells.
  EXPECT_EQ(displayWidth(displayLine("日\t本")), 8);
}

}  // namespace
}  // namespace murmex::text
