#pragma once
// Inline drawing in the normal screen. Between frames the cursor rests at the first column of
// the frame's top row; a frame is written as one block of bytes that rewrites only the rows
// that changed. Rows are cut at the terminal width and frames at its height, so the terminal
// never wraps or scrolls away the row the frame starts on.
#include <string>
#include <string_view>
#include <vector>

#include "tui/terminal.hpp"

namespace murmex::tui {

class Renderer {
 public:
  // Bytes that turn the frame on screen into `view`; empty when nothing changed.
  std::string render(std::string_view view, Size size);
  // Bytes that erase the frame, leaving the cursor where the frame began.
  std::string erase();
  // The screen can no longer be trusted (after a resume): the next frame is drawn whole.
  void invalidate() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  Size size_{};
};

}  // namespace murmex::tui
