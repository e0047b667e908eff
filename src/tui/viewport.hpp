#pragma once
// A pane that shows the first lines of a text: each line cut (not wrapped) at the width.
#include <string>
#include <string_view>
#include <vector>

namespace murmex::tui {

struct Viewport {
  int width = 0;
  int height = 0;
  int yOffset = 0;
  std::vector<std::string> lines;  // already made safe to draw

  // Splits the text into lines (a CR before a line break is dropped), shows tabs as four
  // spaces and neutralises control characters.
  void setContent(std::string_view text);
  void gotoTop() { yOffset = 0; }

  // `height` lines from yOffset, each cut at `width` and filled out to the widest shown line.
  std::string view() const;
};

}  // namespace murmex::tui
