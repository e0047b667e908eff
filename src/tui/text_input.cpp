/*
 * Keeps the text as a vector with one encoded code point per element and a cursor index from 0 to
 * its size, so moves, erases and the character limit count code points, not bytes. insert()
 * filters text and adds it at the cursor, update() maps a key name to a move or an erase, and
 * view() draws the prompt, the text and a reverse-video cursor cell.
 */
#include "tui/text_input.hpp"

#include "text/sanitize.hpp"
#include "text/whitespace.hpp"
#include "text/width.hpp"
#include "tui/style.hpp"

namespace murmex::tui {

std::string TextInput::value() const {
  std::string out;
  for (auto& c : chars_) out += c;
  return out;
}

void TextInput::setValue(std::string_view text) {
  chars_.clear();
  pos_ = 0;
  insert(text);
}

void TextInput::insert(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    // decodeAt sets cp and returns how many bytes it consumed, which advances i.
    size_t len = text::decodeAt(text, i, cp);
    // C0 controls (tab and newline among them), DEL and C1 controls are skipped.
    bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    if (!control) {
      // Once the limit is reached the rest of the text is dropped, not only the current character.
      if (charLimit && chars_.size() >= charLimit) return;
      // A one-byte piece decoded as U+FFFD is an invalid byte and is stored as the encoded
      // replacement character; a real U+FFFD is three bytes long and copied as it stands.
      std::string piece = len == 1 && cp == 0xFFFD ? "\xEF\xBF\xBD" : std::string(text.substr(i, len));
      chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(pos_), std::move(piece));
      ++pos_;
    }
    i += len;
  }
}

bool TextInput::isSpaceAt(size_t i) const {
  char32_t cp = 0;
  text::decodeAt(chars_[i], 0, cp);
  return text::isSpace(cp);
}

// Skips spaces to the left, then the word before them: in "ab  cd" the cursor at 6 goes to 4, and
// from 4 to 0.
size_t TextInput::wordStartBefore(size_t pos) const {
  while (pos > 0 && isSpaceAt(pos - 1)) --pos;
  while (pos > 0 && !isSpaceAt(pos - 1)) --pos;
  return pos;
}

size_t TextInput::wordEndAfter(size_t pos) const {
  while (pos < chars_.size() && isSpaceAt(pos)) ++pos;
  while (pos < chars_.size() && !isSpaceAt(pos)) ++pos;
  return pos;
}

bool TextInput::update(const Key& key) {
  // An empty range changes nothing and leaves the cursor; otherwise the cursor lands at the start
  // of the removed range.
  auto erase = [&](size_t from, size_t to) {
    if (from >= to) return false;
    chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(from),
                 chars_.begin() + static_cast<std::ptrdiff_t>(to));
    pos_ = from;
    return true;
  };
  // Reports no change when the paste held only control characters or the limit was already
  // reached.
  if (key.paste) {
    size_t before = chars_.size();
    insert(key.pasted);
    return chars_.size() != before;
  }
  // Alt with a text key falls through to the name checks, so alt+b and alt+f move by word.
  if (key.text && !key.alt) {
    size_t before = chars_.size();
    insert(key.base);
    return chars_.size() != before;
  }
  const std::string name = key.name();
  if (name == "left" || name == "ctrl+b") {
    if (pos_ > 0) --pos_;
  } else if (name == "right" || name == "ctrl+f") {
    if (pos_ < chars_.size()) ++pos_;
  } else if (name == "alt+left" || name == "alt+b" || name == "ctrl+left") {
    pos_ = wordStartBefore(pos_);
  } else if (name == "alt+right" || name == "alt+f" || name == "ctrl+right") {
    pos_ = wordEndAfter(pos_);
  } else if (name == "home" || name == "ctrl+a") {
    pos_ = 0;
  } else if (name == "end" || name == "ctrl+e") {
    pos_ = chars_.size();
  } else if (name == "backspace" || name == "ctrl+h") {
    return pos_ > 0 && erase(pos_ - 1, pos_);
  } else if (name == "delete" || name == "ctrl+d") {
    return pos_ < chars_.size() && erase(pos_, pos_ + 1);
  } else if (name == "alt+backspace" || name == "ctrl+w") {
    return erase(wordStartBefore(pos_), pos_);
  } else if (name == "alt+delete" || name == "alt+d") {
    // The cursor is put back so it stays where the word after it began.
    size_t keep = pos_;
    bool changed = erase(pos_, wordEndAfter(pos_));
    pos_ = keep;
    return changed;
  } else if (name == "ctrl+u") {
    return erase(0, pos_);
  } else if (name == "ctrl+k") {
    size_t keep = pos_;
    bool changed = erase(pos_, chars_.size());
    pos_ = keep;
    return changed;
  }
  return false;
}

std::string TextInput::view() const {
  std::string out = prompt;
  for (size_t i = 0; i < chars_.size(); ++i) {
    // Each code point is neutralised on its own, so the cursor cell always covers exactly one
    // stored character.
    std::string shown = text::neutralize(chars_[i]);
    if (focused && i == pos_) {
      out += sgr(false, true, false, -1) + shown + std::string(kReset);
    } else {
      out += shown;
    }
  }
  // With the cursor after the last character, a reverse-video space marks it.
  if (focused && pos_ == chars_.size()) out += sgr(false, true, false, -1) + " " + std::string(kReset);
  return out;
}

}  // namespace murmex::tui
