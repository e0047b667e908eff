#pragma once
// Making untrusted text (log directories, previews, filter values) safe to draw.
#include <string>
#include <string_view>

namespace murmex::text {

// Replaces every tab with four spaces (tabs are shown that way everywhere the pickers draw).
std::string expandTabs(std::string_view s);

// Returns s with everything a terminal would act on made visible and inert:
// - C0 controls U+0000-U+001F become their pictures U+2400-U+241F ("␛" for ESC, "␉" for a
//   tab, "␊" for a line feed), DEL becomes "␡";
// - C1 controls U+0080-U+009F (8-bit CSI, OSC, ...) and invalid UTF-8 bytes become U+FFFD.
// So no escape sequence, cursor movement, title or clipboard request survives. Expand tabs and
// split lines before calling this when they should keep their layout meaning.
std::string neutralize(std::string_view s);

// expandTabs, then neutralize: one line of untrusted text ready to measure and draw.
std::string displayLine(std::string_view s);

}  // namespace murmex::text
