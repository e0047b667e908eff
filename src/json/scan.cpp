// A small JSON syntax scanner. simdjson does the real parsing; this finds where a value ends
// (for "first value of a reply") and says where and why a text is not JSON, which simdjson's
// error codes do not.
#include <cstdio>
#include <vector>

#include "json/record.hpp"

namespace murmex::json {
namespace {

// Only JSON's four white space bytes count, so a form feed between tokens is reported as an
// invalid character.
bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Printable ASCII is shown in quotes and anything else as a hex byte, so messages never carry
// control characters or partial UTF-8.
std::string describe(char c) {
  auto u = static_cast<unsigned char>(c);
  char buf[32];
  if (u >= 0x20 && u < 0x7f) std::snprintf(buf, sizeof buf, "'%c'", c);
  else std::snprintf(buf, sizeof buf, "byte 0x%02x", u);
  return buf;
}

std::unexpected<SyntaxError> bad(std::string_view text, size_t pos, std::string_view context = {}) {
  // A position at or past the end always means truncation, whatever the context.
  if (pos >= text.size()) return std::unexpected(SyntaxError{pos, "unexpected end of JSON input"});
  std::string what = "invalid character ";
  what += describe(text[pos]);
  if (!context.empty()) what += " " + std::string(context);
  return std::unexpected(SyntaxError{pos, what});
}

// Returns the offset just past the closing quote. Raw bytes below 0x20 are rejected, and bytes
// from 0x80 up pass without any UTF-8 check.
std::expected<size_t, SyntaxError> scanString(std::string_view t, size_t pos) {
  ++pos;  // opening quote
  while (pos < t.size()) {
    char c = t[pos];
    if (c == '"') return pos + 1;
    if (static_cast<unsigned char>(c) < 0x20) return bad(t, pos, "in string literal");
    if (c != '\\') {
      ++pos;
      continue;
    }
    // A backslash as the last byte breaks out of the loop to the end-of-input error below.
    if (++pos >= t.size()) break;
    char e = t[pos];
    if (e == 'u') {
      // All four hex digits are checked, and the error points at the first bad or missing one; pos
      // is on 'u', so +5 lands past the last digit.
      for (int i = 1; i <= 4; ++i)
        if (pos + i >= t.size() || !isHex(t[pos + i])) return bad(t, pos + i, "in \\u escape");
      pos += 5;
    } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
               e == 't') {
      ++pos;
    } else {
      return bad(t, pos, "in string escape");
    }
  }
  return bad(t, t.size());
}

// A lone 0 or digits not starting with 0, then an optional fraction and exponent. A leading zero
// ends the integer part, so in "01" the scan stops after the 0 and the caller reports the 1.
std::expected<size_t, SyntaxError> scanNumber(std::string_view t, size_t pos) {
  if (t[pos] == '-') ++pos;
  if (pos >= t.size()) return bad(t, pos);
  if (t[pos] == '0') ++pos;
  else if (isDigit(t[pos])) while (pos < t.size() && isDigit(t[pos])) ++pos;
  else return bad(t, pos, "in numeric literal");
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    if (pos >= t.size() || !isDigit(t[pos])) return bad(t, pos, "after decimal point in numeric literal");
    while (pos < t.size() && isDigit(t[pos])) ++pos;
  }
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    if (pos >= t.size() || !isDigit(t[pos])) return bad(t, pos, "in exponent of numeric literal");
    while (pos < t.size() && isDigit(t[pos])) ++pos;
  }
  return pos;
}

std::expected<size_t, SyntaxError> scanLiteral(std::string_view t, size_t pos, std::string_view word) {
  // The error points at the first byte that differs: "nul" fails as truncated at its end, and
  // "nulx" fails at the x.
  for (size_t i = 0; i < word.size(); ++i)
    if (pos + i >= t.size() || t[pos + i] != word[i]) return bad(t, pos + i, "in literal");
  return pos + word.size();
}

// One scalar, or the opening of a container (pushed onto `open`).
std::expected<size_t, SyntaxError> scanScalarOrOpen(std::string_view t, size_t pos, std::vector<char>& open) {
  if (pos >= t.size()) return bad(t, pos);
  switch (t[pos]) {
    // The stack holds the byte that closes each open container, so closing only needs a comparison
    // with open.back().
    case '{': open.push_back('}'); return pos + 1;
    case '[': open.push_back(']'); return pos + 1;
    case '"': return scanString(t, pos);
    case 't': return scanLiteral(t, pos, "true");
    case 'f': return scanLiteral(t, pos, "false");
    case 'n': return scanLiteral(t, pos, "null");
    default:
      if (t[pos] == '-' || isDigit(t[pos])) return scanNumber(t, pos);
      return bad(t, pos, "looking for beginning of value");
  }
}

}  // namespace

size_t skipWhitespace(std::string_view text, size_t pos) {
  while (pos < text.size() && isWs(text[pos])) ++pos;
  return pos;
}

// The loop is iterative with an explicit stack rather than recursive, so deep nesting only grows
// the vector.
std::expected<size_t, SyntaxError> scanValue(std::string_view t, size_t pos) {
  std::vector<char> open;
  pos = skipWhitespace(t, pos);
  bool expectKey = false;  // right after "{" or "," inside an object
  for (;;) {
    if (expectKey) {
      pos = skipWhitespace(t, pos);
      if (pos >= t.size() || t[pos] != '"') return bad(t, pos, "looking for beginning of object key string");
      auto key = scanString(t, pos);
      if (!key) return key;
      pos = skipWhitespace(t, *key);
      if (pos >= t.size() || t[pos] != ':') return bad(t, pos, "after object key");
      pos = skipWhitespace(t, pos + 1);
      expectKey = false;
    }
    // If the stack grew after scanScalarOrOpen, a container was opened rather than a scalar
    // finished.
    size_t depth = open.size();
    auto next = scanScalarOrOpen(t, pos, open);
    if (!next) return next;
    pos = *next;
    if (open.size() > depth) {  // just opened a container: it may be empty
      pos = skipWhitespace(t, pos);
      // An immediate closer makes [] or {} a complete value; otherwise the next pass reads a key
      // in an object or the first element in an array.
      if (pos < t.size() && t[pos] == open.back()) {
        open.pop_back();
        ++pos;
      } else {
        expectKey = open.back() == '}';
        continue;
      }
    }
    // After a complete value: close containers or move to the next member.
    for (;;) {
      // With the stack empty the top-level value is complete, and any trailing text is left to the
      // caller.
      if (open.empty()) return pos;
      pos = skipWhitespace(t, pos);
      if (pos >= t.size()) return bad(t, pos);
      if (t[pos] == ',') {
        pos = skipWhitespace(t, pos + 1);
        // After a comma an object expects a key and an array the next value, so a trailing comma
        // as in [1,] fails while looking for a value.
        expectKey = open.back() == '}';
        break;
      }
      // A closer of the wrong kind fails here: in [1} the '}' is reported "after array element".
      if (t[pos] != open.back())
        return bad(t, pos, open.back() == '}' ? "after object key:value pair" : "after array element");
      open.pop_back();
      ++pos;
    }
  }
}

}  // namespace murmex::json
