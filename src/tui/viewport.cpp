/*
 * setContent turns text into display-ready lines once; view() slices them from yOffset for height
 * rows, cutting each at width and padding the block to a rectangle.
 */
#include "tui/viewport.hpp"

#include <algorithm>

#include "text/sanitize.hpp"
#include "text/width.hpp"
#include "tui/style.hpp"

namespace murmex::tui {

void Viewport::setContent(std::string_view text) {
  lines.clear();
  for (auto& line : splitLines(text)) {
    std::string_view raw = line;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    lines.push_back(text::displayLine(raw));
  }
}

std::string Viewport::view() const {
  std::vector<std::string> shown;
  // A negative yOffset counts as 0, and a negative height shows no lines.
  size_t first = static_cast<size_t>(std::max(yOffset, 0));
  for (size_t i = first; i < lines.size() && shown.size() < static_cast<size_t>(std::max(height, 0)); ++i) {
    shown.emplace_back(text::cutToWidth(lines[i], width));
  }
  int widest = 0;
  for (auto& l : shown) widest = std::max(widest, text::displayWidth(l));
  // The widest line is measured after cutting, so padding never goes past width; missing rows are
  // then added as empty lines.
  for (auto& l : shown) l.append(static_cast<size_t>(widest - text::displayWidth(l)), ' ');
  while (shown.size() < static_cast<size_t>(std::max(height, 0))) shown.emplace_back();
  return joinLines(shown);
}

}  // namespace murmex::tui
