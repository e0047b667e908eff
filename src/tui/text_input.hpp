#pragma once
// A one-line text input with a prompt, a character limit and the usual editing keys:
// left/ctrl+b, right/ctrl+f (character), alt+left/alt+b, alt+right/alt+f (word),
// home/ctrl+a, end/ctrl+e, backspace/ctrl+h, delete/ctrl+d, alt+backspace/ctrl+w,
// alt+delete/alt+d (word), ctrl+u (everything before the cursor), ctrl+k (everything after).
// Typed and pasted text is inserted at the cursor; control characters in a paste are dropped.
#include <string>
#include <string_view>
#include <vector>

#include "tui/keys.hpp"

namespace murmex::tui {

class TextInput {
 public:
  std::string prompt;
  size_t charLimit = 0;  // 0 for no limit
  bool focused = false;

  std::string value() const;
  void setValue(std::string_view text);
  void reset() { setValue({}); }
  void cursorEnd() { pos_ = chars_.size(); }
  size_t cursor() const { return pos_; }

  // Applies one key press; returns true when the value changed.
  bool update(const Key& key);
  std::string view() const;

 private:
  void insert(std::string_view text);
  size_t wordStartBefore(size_t pos) const;
  size_t wordEndAfter(size_t pos) const;
  bool isSpaceAt(size_t i) const;

  std::vector<std::string> chars_;  // one code point each
  size_t pos_ = 0;
};

}  // namespace murmex::tui
