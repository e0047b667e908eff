#include "tui/keys.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "text/width.hpp"

namespace murmex::tui {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

Key named(std::string base, bool alt = false) { return Key{std::move(base), alt, false, false, {}}; }

std::string controlName(unsigned char b) {
  switch (b) {
    case 0x00: return "ctrl+@";
    case 0x09: return "tab";
    case 0x0D: return "enter";
    case 0x1B: return "esc";
    case 0x1C: return "ctrl+\\";
    case 0x1D: return "ctrl+]";
    case 0x1E: return "ctrl+^";
    case 0x1F: return "ctrl+_";
    case 0x7F: return "backspace";
    default: return std::string("ctrl+") + static_cast<char>('a' + b - 1);
  }
}

// Applies an xterm modifier parameter (2 = shift, 3 = alt, 5 = ctrl, ...) to a key name.
Key withModifier(std::string base, int modifier) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  std::string prefix;
  if (bits & 4) prefix += "ctrl+";
  if (bits & 1) prefix += "shift+";
  return named(prefix + base, (bits & 2) != 0);
}

std::string tildeName(int code) {
  switch (code) {
    case 1: case 7: return "home";
    case 2: return "insert";
    case 3: return "delete";
    case 4: case 8: return "end";
    case 5: return "pgup";
    case 6: return "pgdown";
    case 11: return "f1";
    case 12: return "f2";
    case 13: return "f3";
    case 14: return "f4";
    case 15: return "f5";
    case 17: return "f6";
    case 18: return "f7";
    case 19: return "f8";
    case 20: return "f9";
    case 21: return "f10";
    case 23: return "f11";
    case 24: return "f12";
    default: return {};
  }
}

std::string finalName(char final) {
  switch (final) {
    case 'A': return "up";
    case 'B': return "down";
    case 'C': return "right";
    case 'D': return "left";
    case 'H': return "home";
    case 'F': return "end";
    case 'P': return "f1";
    case 'Q': return "f2";
    case 'R': return "f3";
    case 'S': return "f4";
    default: return {};
  }
}

// Splits "1;5" into numbers; missing numbers are 0.
std::array<int, 2> params(std::string_view p) {
  std::array<int, 2> out{0, 0};
  size_t field = 0;
  for (char c : p) {
    if (c == ';') {
      if (++field >= out.size()) break;
    } else if (c >= '0' && c <= '9') {
      // Saturates: no key has a parameter this large, and a long run of digits must not overflow.
      out[field] = std::min(out[field] * 10 + (c - '0'), 1000000);
    }
  }
  return out;
}

// A CSI sequence body (after ESC [) up to and including the final byte; returns the key, or a
// key with an empty name for a sequence we do not know (it is then dropped whole).
Key csiKey(std::string_view body) {
  char final = body.back();
  auto p = params(body.substr(0, body.size() - 1));
  if (final == '~') return withModifier(tildeName(p[0]), p[1]);
  if (final == 'Z') return named("shift+tab");
  return withModifier(finalName(final), p[1]);
}

}  // namespace

KeyDecoder::Step KeyDecoder::decodeOne(std::string_view s, bool final, Key& key,
                                       size_t& used) const {
  auto b = static_cast<unsigned char>(s[0]);
  if (b != 0x1B) {
    if (b < 0x20 || b == 0x7F) {
      key = named(controlName(b));
      used = 1;
      return Step::Key;
    }
    if (b >= 0x80) {
      // Wait for the rest of a multi-byte character unless it can never complete.
      size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (s.size() < need && !final) {
        bool stillValid = true;
        for (size_t i = 1; i < s.size(); ++i) {
          stillValid = stillValid && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        }
        if (stillValid && need > 1) return Step::Incomplete;
      }
    }
    char32_t cp = 0;
    used = text::decodeAt(s, 0, cp);
    key = Key{std::string(s.substr(0, used)), false, true, false, {}};
    if (cp == 0xFFFD && used == 1 && b >= 0x80) key.base = "\xEF\xBF\xBD";
    return Step::Key;
  }
  // ESC: a lone Escape, an Alt prefix, or the start of a CSI / SS3 sequence.
  if (s.size() == 1) {
    if (!final) return Step::Incomplete;
    key = named("esc");
    used = 1;
    return Step::Key;
  }
  char second = s[1];
  if (second == '[' || second == 'O') {
    // Find the final byte (0x40-0x7E) after parameter bytes.
    size_t i = 2;
    if (second == 'O') {
      if (s.size() < 3) {
        if (!final) return Step::Incomplete;
        key = Key{"O", true, true, false, {}};  // nothing followed: it was Alt+O
        used = 2;
        return Step::Key;
      }
      std::string name = finalName(s[2]);
      used = 3;
      key = named(name);
      return name.empty() ? Step::Skip : Step::Key;
    }
    while (i < s.size()) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x40 && c <= 0x7E) break;
      if (c < 0x20 || c > 0x7E) {
        // Not a well-formed sequence: treat ESC [ as alt+[ and go on from there.
        key = Key{"[", true, true, false, {}};
        used = 2;
        return Step::Key;
      }
      ++i;
    }
    if (i == s.size()) {
      if (!final) return Step::Incomplete;
      key = Key{"[", true, true, false, {}};
      used = 2;
      return Step::Key;
    }
    used = i + 1;
    key = csiKey(s.substr(2, i - 1));
    return key.base.empty() ? Step::Skip : Step::Key;
  }
  // Alt + the key that follows.
  Key inner;
  size_t innerUsed = 0;
  auto step = decodeOne(s.substr(1), final, inner, innerUsed);
  if (step == Step::Incomplete) return step;
  if (step == Step::Skip) {
    used = 1 + innerUsed;
    return step;
  }
  inner.alt = true;
  key = inner;
  used = 1 + innerUsed;
  return Step::Key;
}

std::vector<Key> KeyDecoder::drain(bool final) {
  std::vector<Key> keys;
  size_t pos = 0;
  std::string_view s = buffer_;
  while (pos < s.size()) {
    if (inPaste_) {
      auto end = s.find(kPasteEnd, pos);
      if (end == std::string_view::npos) {
        // Keep a possible partial end marker in the buffer; the rest is pasted text.
        size_t keep = final ? 0 : std::min(s.size() - pos, kPasteEnd.size() - 1);
        paste_.append(s.substr(pos, s.size() - pos - keep));
        pos = s.size() - keep;
        if (final) {
          keys.push_back(Key{{}, false, false, true, std::move(paste_)});
          paste_.clear();
          inPaste_ = false;
        }
        break;
      }
      paste_.append(s.substr(pos, end - pos));
      keys.push_back(Key{{}, false, false, true, std::move(paste_)});
      paste_.clear();
      inPaste_ = false;
      pos = end + kPasteEnd.size();
      continue;
    }
    std::string_view rest = s.substr(pos);
    if (rest.starts_with(kPasteStart)) {
      inPaste_ = true;
      pos += kPasteStart.size();
      continue;
    }
    Key key;
    size_t used = 0;
    auto step = decodeOne(rest, final, key, used);
    if (step == Step::Incomplete) break;
    if (step == Step::Key) keys.push_back(std::move(key));
    pos += used;
  }
  buffer_.erase(0, pos);
  return keys;
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  return drain(false);
}

std::vector<Key> KeyDecoder::flush() { return drain(true); }

}  // namespace murmex::tui
