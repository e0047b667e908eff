#include "json/writer.hpp"

#include <cstdio>

namespace murmex::json {
namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out.append(buf);
}

// Length of a valid UTF-8 sequence at s[i], or 0.
size_t utf8Length(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  unsigned cp = b & (0xFFu >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // Overlong three- and four-byte forms, surrogates and values past U+10FFFF are rejected;
  // two-byte overlongs are already excluded by starting at C2.
  bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  bool invalid = (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
  return overlong || invalid ? 0 : n;
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = utf8Length(s, i);
      if (n == 0) {
        out.append("\\ufffd");
        ++i;
        continue;
      }
      std::string_view seq = s.substr(i, n);
      // U+2028 and U+2029 end lines in JavaScript; escape them like the other line ends.
      if (seq == "\xE2\x80\xA8" || seq == "\xE2\x80\xA9") appendUnicodeEscape(out, seq[2] == '\xA8' ? 0x2028 : 0x2029);
      else out.append(seq);
      i += n;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '<': case '>': case '&': appendUnicodeEscape(out, c); break;
      default:
        if (c < 0x20) appendUnicodeEscape(out, c);
        else out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  out.push_back('"');
}

std::string compactObject(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // out holds only "{" until the first member is written, so its size tells whether a comma is
    // needed.
    if (out.size() > 1) out.push_back(',');
    appendString(out, key);
    out.push_back(':');
    appendString(out, value);
  }
  out.push_back('}');
  return out;
}

std::string prettyObject(const std::vector<std::pair<std::string, std::string>>& members) {
  // No members gives {} on a single line.
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    out.append("  ");
    appendString(out, members[i].first);
    out.append(": ");
    appendString(out, members[i].second);
    out.append(i + 1 < members.size() ? ",\n" : "\n");
  }
  out.push_back('}');
  return out;
}

}  // namespace murmex::json
