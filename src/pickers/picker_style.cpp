/*
 * Builds the bordered, padded pane style and works out how wide each pane is and how much room
 * lies inside it.
 */
#include "pickers/picker_style.hpp"

#include <algorithm>

namespace murmex::pickers {

tui::Style makePaneStyle() {
  tui::Style s;
  s.hasBorder = true;
  s.border = tui::normalBorder();
  s.borderForeground = borderColor;
  s.padLeft = 1;
  s.padRight = 1;
  return s;
}

tui::DelegateSettings plainListDelegate() { return tui::DelegateSettings{2, 1, true}; }

std::pair<int, int> paneContentSize(int width, int height, const tui::Style& style) {
  int w = width - style.frameWidth();
  int h = height - style.frameHeight();
  // Clamped to at least 1 so the list and viewport never get a zero or negative size.
  return {w <= 0 ? 1 : w, h <= 0 ? 1 : h};
}

std::pair<int, int> splitWidth(int width) {
  if (width <= 0) return {0, 0};
  int list = width * 2 / 5;
  if (list < 40) list = 40;
  // Example: width 50 gives 20, raised to 40, then capped at 30, so the panes are 30 and 20.
  if (list > width - 20) list = width - 20;
  return {list, width - list};
}

}  // namespace murmex::pickers
