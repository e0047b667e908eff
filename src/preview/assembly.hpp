#pragma once
// What the three transcript previews share: rendering one message into preview lines, the
// line cap with its marker, and joining the lines into the preview text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace murmex::preview {

// A preview is cut once it holds this many lines.
inline constexpr size_t maxPreviewLines = 300;
inline constexpr std::string_view truncationMarker = "... (truncated)";

using PreviewLines = std::vector<std::string>;

// Appends one message: "role: first line", further lines indented by two spaces, then an
// empty line. The text is trimmed first; an empty text adds nothing; an empty role reads as
// "message". Once the list holds `max` lines, the rest of the message is dropped (its first
// line is always added).
void appendMessage(PreviewLines& lines, std::string_view role, std::string_view text, size_t max);

// When the list holds maxPreviewLines or more, appends the truncation marker and returns true:
// the caller stops reading.
bool capPreview(PreviewLines& lines);

// The lines joined with one line feed between each two neighbours.
std::string joinLines(const PreviewLines& lines);

}  // namespace murmex::preview
