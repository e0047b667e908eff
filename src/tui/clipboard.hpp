#pragma once
// Reading the system clipboard, for Ctrl+V in text inputs.
#include <string>

namespace murmex::tui {

// The clipboard's text from the first of wl-paste, xclip and xsel that is installed and
// succeeds; "" when none does. Reads at most 64 KiB.
std::string readClipboard();

}  // namespace murmex::tui
