#pragma once
// Styling: text attributes, palette colours, borders, padding and joining blocks of lines.
// Styled text carries SGR sequences ("ESC [ ... m") and nothing else; visibleWidth skips them.
// Text given to a style must already be neutralised (text/sanitize.hpp).
#include <string>
#include <string_view>
#include <vector>

namespace murmex::tui {

// Colours are off when NO_COLOR is set to anything non-empty or TERM is "dumb"; attributes
// (bold, reverse, underline) stay, since the list's cursor is drawn with them.
bool colorsEnabled();
void setColorsEnabled(bool on);  // overrides the environment (tests, benchmarks)

struct Border {
  std::string_view topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight;
};
Border normalBorder();  // single-line box characters

struct Style {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  int foreground = -1;  // palette index, -1 for none
  bool hasBorder = false;
  Border border{};
  int borderForeground = -1;
  int padTop = 0, padRight = 0, padBottom = 0, padLeft = 0;

  // Horizontal and vertical room the border and padding take.
  int frameWidth() const { return padLeft + padRight + (hasBorder ? 2 : 0); }
  int frameHeight() const { return padTop + padBottom + (hasBorder ? 2 : 0); }

  // Applies the attributes to every line of text; with a border or padding, pads the lines to
  // the widest one and draws the frame around them.
  std::string render(std::string_view text) const;
};

// The SGR prefix for a set of attributes ("" when none apply), and the reset.
std::string sgr(bool bold, bool reverse, bool underline, int foreground);
inline constexpr std::string_view kReset = "\x1b[0m";

std::vector<std::string> splitLines(std::string_view text);
std::string joinLines(const std::vector<std::string>& lines);

int visibleWidth(std::string_view styled);
std::string stripSgr(std::string_view styled);
// The widest visible prefix of styled text that fits in `width` cells, attributes closed.
std::string cutStyled(std::string_view styled, int width);

// Places blocks side by side, aligned at the top; shorter blocks are filled out with blanks.
std::string joinHorizontal(const std::vector<std::string>& blocks);

// Removes spaces and line breaks from both ends of the text.
std::string_view trimBlank(std::string_view text);

}  // namespace murmex::tui
