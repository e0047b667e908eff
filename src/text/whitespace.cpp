/*
 * Trims Unicode white space from both ends of a string without allocating, and adds ASCII-only
 * case helpers. trimSpace decodes only one- to three-byte UTF-8 through spaceAt, since every code
 * point isSpace accepts lies below U+10000, and walks backwards with sequenceStart.
 */
#include "text/whitespace.hpp"

namespace murmex::text {

bool isSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Decodes the white-space candidates only: ASCII, and the two- and three-byte forms.
// Returns the code point and its length, or {0, 0} when the bytes are not white space.
struct Decoded {
  char32_t cp;
  size_t len;
};

// Overlong forms fail the lower bounds on cp, and a sequence cut short by the end of s falls
// through to {0, 0}.
Decoded spaceAt(std::string_view s, size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  if ((b0 & 0xE0) == 0xC0 && i + 1 < s.size()) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    if ((b1 & 0xC0) != 0x80) return {0, 0};
    char32_t cp = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
    return cp >= 0x80 ? Decoded{cp, 2} : Decoded{0, 0};
  }
  if ((b0 & 0xF0) == 0xE0 && i + 2 < s.size()) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    auto b2 = static_cast<unsigned char>(s[i + 2]);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return {0, 0};
    char32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    return cp >= 0x800 ? Decoded{cp, 3} : Decoded{0, 0};
  }
  return {0, 0};
}

// Start of a UTF-8 sequence ending just before `end`.
size_t sequenceStart(std::string_view s, size_t end) {
  // Backs over at most two continuation bytes, so the start found is at most three bytes before
  // end; a longer run is left for spaceAt to reject.
  size_t i = end - 1;
  while (i > 0 && end - i < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    auto d = spaceAt(s, begin);
    if (d.len == 0 || !isSpace(d.cp)) break;
    begin += d.len;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = sequenceStart(s, end);
    // A stray continuation byte right after the trimmed prefix can put the candidate start before
    // begin; stop rather than re-read trimmed bytes.
    if (start < begin) break;
    auto d = spaceAt(s, start);
    // The decoded length must reach exactly to end: for "a" followed by E3 80 80 (U+3000), start
    // is 1, the length is 3, so end drops to 1.
    if (d.len != end - start || !isSpace(d.cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only ASCII letters fold; every other byte must match exactly.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace murmex::text
