/*
 * Renders messages into preview lines, caps the line count with a marker, and joins the lines into
 * one text; the transcript previews use these in that order.
 */
#include "preview/assembly.hpp"

#include "text/whitespace.hpp"

namespace murmex::preview {

void appendMessage(PreviewLines& lines, std::string_view role, std::string_view text, size_t max) {
  text = text::trimSpace(text);
  if (text.empty()) return;
  std::string_view label = role.empty() ? std::string_view("message") : role;

  size_t end = text.find('\n');
  std::string first(label);
  first += ": ";
  first += text.substr(0, end);
  lines.push_back(std::move(first));

  while (end != std::string_view::npos) {
    // Checked before each continuation line: with max 300 and 299 lines held, the first line makes
    // 300, the rest and the blank separator are dropped, and capPreview then appends the marker.
    if (lines.size() >= max) return;
    size_t start = end + 1;
    end = text.find('\n', start);
    std::string line = "  ";
    line += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    lines.push_back(std::move(line));
  }
  if (lines.size() < max) lines.emplace_back();
}

bool capPreview(PreviewLines& lines) {
  if (lines.size() < maxPreviewLines) return false;
  lines.emplace_back(truncationMarker);
  return true;
}

std::string joinLines(const PreviewLines& lines) {
  // One line feed between each two lines plus all line lengths, so the output is allocated once.
  size_t total = lines.empty() ? 0 : lines.size() - 1;
  for (const auto& line : lines) total += line.size();
  std::string out;
  out.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace murmex::preview
