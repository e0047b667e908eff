#pragma once
// Display width of terminal text, measured by grapheme cluster.
//
// A cluster's width is the sum of its code points' widths (so "e" + combining accent is 1 and a
// skin-tone emoji is 4, as terminals draw them), except that an emoji ZWJ sequence counts as
// its widest member (2) and a pair of regional indicators (a flag) counts as 2. Invalid UTF-8
// bytes count as U+FFFD, 1 cell each. Control characters count 0: neutralise them first.
#include <cstddef>
#include <string>
#include <string_view>

namespace murmex::text {

// One grapheme cluster: its bytes in the source text and its width in cells.
struct Cluster {
  std::string_view bytes;
  int width = 0;
};

// Calls fn(Cluster) for each grapheme cluster of s, in order; stops early when fn returns false.
template <class Fn>
void forEachCluster(std::string_view s, Fn&& fn);

// Decodes the code point at s[i] into cp and returns its byte length; an invalid byte decodes
// as U+FFFD with length 1.
size_t decodeAt(std::string_view s, size_t i, char32_t& cp);

// Display width of s in terminal cells.
int displayWidth(std::string_view s);

// The longest prefix of s that fits in `width` cells without splitting a cluster.
std::string_view cutToWidth(std::string_view s, int width);

// s itself when it fits in `width` cells; otherwise the longest prefix that fits in width - 1
// cells followed by "…" (so the result is at most `width` cells wide).
std::string truncateWidth(std::string_view s, int width);

namespace detail {
bool breaksBetween(char32_t prev, char32_t next, int& state);
int clusterWidth(int sum, int widest, bool hasJoiner, int regionalIndicators);
int codePointWidth(char32_t cp);
}  // namespace detail

template <class Fn>
void forEachCluster(std::string_view s, Fn&& fn) {
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t cp = 0;
    i += decodeAt(s, i, cp);
    int state = 0;
    int w = detail::codePointWidth(cp);
    int sum = w, widest = w, regional = (cp >= 0x1F1E6 && cp <= 0x1F1FF) ? 1 : 0;
    bool joiner = false;
    char32_t prev = cp;
    while (i < s.size()) {
      char32_t next = 0;
      size_t len = decodeAt(s, i, next);
      if (detail::breaksBetween(prev, next, state)) break;
      int nw = detail::codePointWidth(next);
      sum += nw;
      if (nw > widest) widest = nw;
      if (next == 0x200D) joiner = true;
      if (next >= 0x1F1E6 && next <= 0x1F1FF) ++regional;
      prev = next;
      i += len;
    }
    Cluster c{s.substr(start, i - start), detail::clusterWidth(sum, widest, joiner, regional)};
    if (!fn(c)) return;
  }
}

}  // namespace murmex::text
