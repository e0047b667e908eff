#pragma once
// Keyboard input: turning the bytes a terminal sends into named key presses.
//
// Names follow one scheme: "alt+" when Alt was held (an ESC prefix, or the xterm modifier
// parameter), then the typed character for a key that types text ("q", "日"), or the key's
// name ("enter", "esc", "tab", "backspace", "up", "pgdown", "ctrl+c", "shift+tab", "ctrl+left").
#include <string>
#include <string_view>
#include <vector>

namespace murmex::tui {

struct Key {
  std::string base;    // "q", "enter", "ctrl+c", "up"; empty for a paste
  bool alt = false;
  bool text = false;   // base is a typed character
  bool paste = false;  // bracketed paste: `pasted` holds the text, and the key has no name
  std::string pasted;

  std::string name() const { return paste ? std::string() : (alt ? "alt+" : "") + base; }
  bool operator==(const Key&) const = default;
};

// Decodes keys incrementally: bytes may hold several keys, and one key may be split across
// reads. A lone ESC (or an unfinished sequence) stays pending until more bytes arrive or the
// caller decides the wait is over and calls flush().
class KeyDecoder {
 public:
  std::vector<Key> feed(std::string_view bytes);
  std::vector<Key> flush();
  bool pending() const { return !buffer_.empty(); }

 private:
  enum class Step { Key, Incomplete, Skip };
  Step decodeOne(std::string_view s, bool final, Key& key, size_t& used) const;
  std::vector<Key> drain(bool final);

  std::string buffer_;
  bool inPaste_ = false;
  std::string paste_;
};

}  // namespace murmex::tui
