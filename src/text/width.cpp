/*
 * Measures and cuts terminal text by grapheme cluster using utf8proc: decodeAt and the detail
 * helpers feed forEachCluster, and displayWidth, cutToWidth and truncateWidth build on the
 * per-cluster widths it reports.
 */
#include "text/width.hpp"

#include <utf8proc.h>

namespace murmex::text {

size_t decodeAt(std::string_view s, size_t i, char32_t& cp) {
  utf8proc_int32_t out = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &out);
  // A failed decode advances one byte, so the walk picks up again at the next byte.
  if (n <= 0) {
    cp = 0xFFFD;
    return 1;
  }
  cp = static_cast<char32_t>(out);
  return static_cast<size_t>(n);
}

namespace detail {

// state carries the break rules' context between calls; forEachCluster resets it to 0 at each
// cluster start.
bool breaksBetween(char32_t prev, char32_t next, int& state) {
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                          static_cast<utf8proc_int32_t>(next), &state);
}

int codePointWidth(char32_t cp) {
  if (cp < 0x7F) return cp >= 0x20 ? 1 : 0;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

int clusterWidth(int sum, int widest, bool hasJoiner, int regionalIndicators) {
  if (regionalIndicators >= 2) return 2;
  if (hasJoiner) return widest;
  return sum;
}

}  // namespace detail

int displayWidth(std::string_view s) {
  // Plain ASCII is the common case and needs no cluster walk.
  int width = 0;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) break;
    if (b >= 0x20 && b != 0x7F) ++width;
  }
  if (i == s.size()) return width;
  // Back up to the start of the cluster the non-ASCII byte may extend (a combining mark
  // after an ASCII letter).
  if (i > 0) {
    // For "ae" plus U+0301: the ASCII loop counts 2 and stops at byte 2; backing up to "e" leaves
    // 1, and the cluster "e" plus U+0301 adds 1, for 2.
    --i;
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b != 0x7F) --width;
  }
  forEachCluster(s.substr(i), [&](const Cluster& c) {
    width += c.width;
    return true;
  });
  return width;
}

std::string_view cutToWidth(std::string_view s, int width) {
  if (width <= 0) return s.substr(0, 0);
  size_t end = 0;
  int used = 0;
  forEachCluster(s, [&](const Cluster& c) {
    // Stops at the first cluster that overflows, even if a later, narrower one would fit.
    if (used + c.width > width) return false;
    used += c.width;
    end = static_cast<size_t>(c.bytes.data() + c.bytes.size() - s.data());
    return true;
  });
  return s.substr(0, end);
}

std::string truncateWidth(std::string_view s, int width) {
  if (width <= 0) return {};
  if (displayWidth(s) <= width) return std::string(s);
  // One cell is kept for the ellipsis: "abcdef" at width 4 becomes "abc…".
  std::string out(cutToWidth(s, width - 1));
  out += "…";
  return out;
}

}  // namespace murmex::text
