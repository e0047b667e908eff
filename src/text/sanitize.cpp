/*
 * Makes untrusted text draw as plain symbols: expandTabs widens tabs, and neutralize copies
 * printable ASCII straight through while decoding every other byte with decodeAt to swap controls
 * and undecodable bytes for visible pictures.
 */
#include "text/sanitize.hpp"

#include "text/width.hpp"

namespace murmex::text {

namespace {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool plainAscii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

}  // namespace

std::string expandTabs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\t') {
      // Four spaces whatever the column.
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

std::string neutralize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (plainAscii(b)) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t len = decodeAt(s, i, cp);
    if (cp < 0x20) {
      // ESC (0x1B) becomes U+241B, a line feed U+240A.
      appendUtf8(out, 0x2400 + cp);
    } else if (cp == 0x7F) {
      appendUtf8(out, 0x2421);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      appendUtf8(out, 0xFFFD);
    } else if (cp == 0xFFFD) {
      appendUtf8(out, 0xFFFD);  // an invalid byte, or a real U+FFFD: same picture either way
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

// Tabs go first; in the other order they would turn into tab pictures.
std::string displayLine(std::string_view s) { return neutralize(expandTabs(s)); }

}  // namespace murmex::text
