/*
 * Checks the helpers that assemble preview lines: appendMessage renders one message after the
 * lines already present and stops at the limit passed to it, capPreview adds the truncation marker
 * once the list is full, and joinLines turns the lines into text.
 */
#include "preview/assembly.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log_fixture.hpp"

namespace murmex::preview {
namespace {

using ::testing::ElementsAreArray;

struct AppendCase {
  const char* name;
  std::string role;
  std::string text;
  std::vector<std::string> lines;
};

class AppendMessage : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendMessage, RendersOneMessage) {
  const AppendCase& c = GetParam();
  // Starts from one existing line so each case shows the message is added after it and the earlier
  // line is left alone.
  PreviewLines lines{"before"};
  appendMessage(lines, c.role, c.text, maxPreviewLines);
  std::vector<std::string> expected{"before"};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  EXPECT_THAT(lines, ElementsAreArray(expected));
}

// The cases expect the text trimmed at both ends as a whole, the first line as "role: text", later
// lines indented by two spaces (an empty inner line becomes just "  "), a blank line closing the
// message, splitting on '\n' only so a '\r' stays, and an empty role shown as "message".
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendMessage,
    ::testing::Values(
        AppendCase{"EmptyText", "user", "", {}},
        AppendCase{"OnlyUnicodeWhiteSpace", "assistant", " \t\n\u00a0\u3000\r\n", {}},
        AppendCase{"EmptyRoleIsMessage", "", "hi", {"message: hi", ""}},
        AppendCase{"RoleKeptAsIs", "Assistant ", "hi", {"Assistant : hi", ""}},
        AppendCase{"TwoLines", "user", "Fix the tests\nthen commit",
                   {"user: Fix the tests", "  then commit", ""}},
        AppendCase{"InnerLinesNotTrimmed", "assistant", "  a\n\n  b  ",
                   {"assistant: a", "  ", "    b", ""}},
        AppendCase{"CarriageReturnStays", "user", "a\r\nb", {"user: a\r", "  b", ""}}),
    testing::CaseName());

struct CapCase {
  const char* name;
  size_t before;     // lines already in the list
  std::string text;  // the message
  size_t after;      // lines after appendMessage
  bool cut;          // the marker follows
};

class PreviewCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(PreviewCap, CutsAtTheLineLimit) {
  const CapCase& c = GetParam();
  // `before` copies of "x" place the message at the cap: 299 lines plus "a\nb\nc" reach 300 after
  // "user: a" alone, and a full list of 300 still takes the first line, giving 301.
  PreviewLines lines(c.before, "x");
  appendMessage(lines, "user", c.text, maxPreviewLines);
  ASSERT_EQ(lines.size(), c.after);
  // The cases expect capPreview to return true and add the marker at 300 or 301 lines, and to
  // leave 298 lines unchanged.
  EXPECT_EQ(capPreview(lines), c.cut);
  if (c.cut) {
    EXPECT_EQ(lines.size(), c.after + 1);
    EXPECT_EQ(lines.back(), "... (truncated)");
  } else {
    EXPECT_EQ(lines.size(), c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCap,
    ::testing::Values(CapCase{"ThreeLinesAt299KeepOnlyTheFirst", 299, "a\nb\nc", 300, true},
                      CapCase{"OneLineAt298FillsTheCap", 298, "a", 300, true},
                      CapCase{"TwoLinesAt297WithBlankFillTheCap", 297, "a\nb", 300, true},
                      CapCase{"FirstLineAddedEvenWhenFull", 300, "a\nb", 301, true},
                      CapCase{"RoomLeft", 296, "a", 298, false}),
    testing::CaseName());

TEST(JoinLines, OneLineFeedBetweenNeighbours) {
  // One line feed goes between neighbours and none after the last, so a trailing empty line gives
  // the text its final line feed.
  EXPECT_EQ(joinLines({}), "");
  EXPECT_EQ(joinLines({"user: a", "  b", ""}), "user: a\n  b\n");
  EXPECT_EQ(joinLines({"", ""}), "\n");
}

}  // namespace
}  // namespace murmex::preview
