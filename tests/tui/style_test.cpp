/*
 * Tests the styling layer: bordered Style boxes, SGR attribute sequences, joining and cutting of
 * styled text, Viewport, and the Renderer that rewrites only changed rows. The fixture turns
 * colours on before and after each test because the switch is global and several tests turn it
 * off.
 */
#include "tui/style.hpp"

#include <gtest/gtest.h>

#include "tui/renderer.hpp"
#include "tui/viewport.hpp"

namespace murmex::tui {
namespace {

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override { setColorsEnabled(true); }
  void TearDown() override { setColorsEnabled(true); }
};

TEST_F(StyleTest, BoxPadsLinesToTheWidestAndDrawsTheBorder) {
  Style box;
  box.hasBorder = true;
  box.border = normalBorder();
  box.padLeft = box.padRight = 1;
  setColorsEnabled(false);
  // Padding follows the widest line in cells. 日本語 is six cells, so with one cell of padding on
  // each side the inside is eight wide and ab is filled with spaces.
  EXPECT_EQ(box.render("ab\n日本語"),
            "┌────────┐\n"
            "│ ab     │\n"
            "│ 日本語 │\n"
            "└────────┘");
  box.borderForeground = 8;
  setColorsEnabled(true);
  std::string coloured = box.render("x");
  EXPECT_NE(coloured.find("\x1b[90m┌"), std::string::npos);
  EXPECT_EQ(stripSgr(coloured), "┌───┐\n│ x │\n└───┘");
  // frameWidth counts the border and the padding on both sides, 1 + 1 + 1 + 1; frameHeight counts
  // only the two border rows.
  EXPECT_EQ(box.frameWidth(), 4);
  EXPECT_EQ(box.frameHeight(), 2);
}

TEST_F(StyleTest, ColoursOffKeepAttributes) {
  setColorsEnabled(false);
  // With colours off the foreground is dropped, but bold and reverse stay.
  EXPECT_EQ(sgr(true, true, false, 8), "\x1b[1;7m");
  setColorsEnabled(true);
  EXPECT_EQ(sgr(true, true, true, 8), "\x1b[1;4;7;90m");
  EXPECT_EQ(sgr(false, false, false, -1), "");
}

TEST_F(StyleTest, JoinHorizontalAlignsAtTheTopAndFillsBelow) {
  EXPECT_EQ(joinHorizontal({"ab\ncd\nef", "X\nY"}), "abX\ncdY\nef");
  // A shorter block is filled to its width in cells, and SGR codes take no width.
  EXPECT_EQ(joinHorizontal({"a\n日本", "X\nY"}), "a   X\n日本Y");
  EXPECT_EQ(joinHorizontal({"\x1b[1mab\x1b[0m\nc", "X\nY"}), "\x1b[1mab\x1b[0mX\nc Y");
}

TEST_F(StyleTest, CutStyledKeepsAttributesBalanced) {
  EXPECT_EQ(cutStyled("\x1b[7mabcdef\x1b[0mgh", 3), "\x1b[7mabc\x1b[0m");
  EXPECT_EQ(cutStyled("ab\x1b[1m日本\x1b[0m", 5), "ab\x1b[1m日\x1b[0m");
  EXPECT_EQ(visibleWidth("\x1b[1;7m日x\x1b[0m"), 3);
  EXPECT_EQ(trimBlank("  \n a b \n\n  "), "a b");
}

TEST_F(StyleTest, ViewportCutsPadsAndNeutralises) {
  Viewport v;
  v.width = 5;
  v.height = 4;
  v.setContent("abcdefgh\r\n\tx\n\x1b[31mred");
  // Lines are cut to 5 cells, \r\n is one line break, tabs become four spaces, escapes are
  // neutralised, and missing rows up to the height are empty.
  EXPECT_EQ(v.view(), "abcde\n    x\n␛[31m\n");
  v.height = 1;
  EXPECT_EQ(v.view(), "abcde");
}

TEST_F(StyleTest, RendererRewritesOnlyChangedRowsAndReturnsToTheTop) {
  Renderer r;
  Size size{20, 10};
  // Each row ends with ESC[K to clear old text, and the cursor returns to the first row, here two
  // rows up, so the next frame starts in the same place. An unchanged frame writes nothing.
  EXPECT_EQ(r.render("one\ntwo\nthree", size), "one\x1b[K\r\ntwo\x1b[K\r\nthree\x1b[K\r\x1b[2A");
  EXPECT_EQ(r.render("one\ntwo\nthree", size), "");
  // Unchanged rows become bare line moves, and only the changed row is rewritten.
  EXPECT_EQ(r.render("one\nTWO\nthree", size), "\r\nTWO\x1b[K\r\n\r\x1b[2A");
  // A shorter frame clears the rows it no longer uses.
  EXPECT_EQ(r.render("one", size), "\r\n\x1b[J\r\x1b[1A");
  // Rows are cut at the width, frames at the height; a full row gets no erase.
  EXPECT_EQ(r.render("abcdefghij\n1\n2\n3", Size{5, 2}), "\r\x1b[Jabcde\r\n1\x1b[K\r\x1b[1A");
  // erase clears from the first row down; a second erase has nothing left to clear.
  EXPECT_EQ(r.erase(), "\r\x1b[J");
  EXPECT_EQ(r.erase(), "");
}

}  // namespace
}  // namespace murmex::tui
