#pragma once
// The log picker's styles, its pane size rule, and the entry renderer both pickers share.
#include <utility>

#include "tui/list.hpp"
#include "tui/style.hpp"

namespace murmex::pickers {

inline constexpr int borderColor = 8;  // palette colour 8: bright black, shown as grey

tui::Style makePaneStyle();
inline const tui::Style listPaneStyle = makePaneStyle();
inline const tui::Style previewPaneStyle = makePaneStyle();
inline const tui::Style previewTitleStyle = [] {
  tui::Style s;
  s.bold = true;
  return s;
}();

// Two lines per entry (title, description), one blank row between entries.
tui::DelegateSettings plainListDelegate();

// The room inside a pane of the given outer size: the style's frame taken off, at least 1x1.
std::pair<int, int> paneContentSize(int width, int height, const tui::Style& style);

// Outer widths of the list box and the preview box for a terminal `width` cells wide.
std::pair<int, int> splitWidth(int width);

}  // namespace murmex::pickers
