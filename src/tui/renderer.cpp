#include "tui/renderer.hpp"

#include "tui/style.hpp"

namespace murmex::tui {

std::string Renderer::render(std::string_view view, Size size) {
  std::vector<std::string> next = splitLines(view);
  if (size.height > 0 && next.size() > static_cast<size_t>(size.height)) next.resize(static_cast<size_t>(size.height));
  for (auto& line : next) {
    if (size.width > 0 && visibleWidth(line) > size.width) line = cutStyled(line, size.width);
  }

  std::string out;
  if (size != size_ && !lines_.empty()) {
    out += "\r\x1b[J";  // a resize: redraw from a clean area
    lines_.clear();
  }
  size_ = size;
  if (next == lines_) return out;

  for (size_t i = 0; i < next.size(); ++i) {
    if (i > 0) out += "\r\n";
    if (i < lines_.size() && lines_[i] == next[i]) continue;
    out += next[i];
    // Clear what the old row had beyond the new text; a full row needs no clearing (and an
    // erase there would hit its last cell).
    if (visibleWidth(next[i]) < size.width || size.width <= 0) out += "\x1b[K";
  }
  size_t down = next.empty() ? 0 : next.size() - 1;
  if (next.size() < lines_.size()) {
    out += next.empty() ? "\x1b[J" : "\r\n\x1b[J";
    down = next.size();
  }
  out += '\r';
  if (down > 0) out += "\x1b[" + std::to_string(down) + "A";
  lines_ = std::move(next);
  return out;
}

std::string Renderer::erase() {
  if (lines_.empty()) return {};
  lines_.clear();
  return "\r\x1b[J";
}

}  // namespace murmex::tui
