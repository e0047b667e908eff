/*
 * Ranks list entries by a fuzzy, case-insensitive in-order match. FuzzyIndex lowers every value
 * once into one shared buffer, with offsets_ marking each entry and original_ kept byte-aligned
 * for case checks. match finds the earliest end of an in-order match, pulls it back to the
 * tightest window and scores each matched character; rankOver applies it to all entries or a
 * candidate list, checking a generation counter to give up early, and positions turns matched
 * bytes into code point indexes.
 */
#include "tui/fuzzy.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "text/width.hpp"

namespace murmex::tui {

namespace {

constexpr int kFirstCharBonus = 10;
constexpr int kSeparatorBonus = 20;
constexpr int kCamelCaseBonus = 20;
constexpr int kAdjacentBonus = 5;
constexpr int kLeadingPenalty = -5;
constexpr int kMaxLeadingPenalty = -15;
constexpr int kUnmatchedPenalty = -1;

void appendUtf8(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

void appendLowered(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t len = text::decodeAt(s, i, cp);
    // decodeAt reports an invalid byte as U+FFFD with length 1, while a real U+FFFD takes three
    // bytes, so only invalid bytes land here.
    if (cp == 0xFFFD && len == 1) {
      out += s[i];  // keep an invalid byte as it is, so offsets stay put
    } else {
      appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    i += len;
  }
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts code points as bytes that are not continuation bytes.
uint32_t charsBefore(std::string_view s, size_t byte) {
  uint32_t n = 0;
  for (size_t i = 0; i < byte && i < s.size(); ++i) n += !isContinuation(s[i]);
  return n;
}

bool isSeparator(char c) {
  return c == '/' || c == '-' || c == '_' || c == '.' || c == ' ' || c == '\\';
}

// Next occurrence of `needle` in s at or after `from`.
size_t findFrom(std::string_view s, std::string_view needle, size_t from) {
  if (needle.size() == 1) {
    if (from >= s.size()) return std::string_view::npos;
    const void* hit = std::memchr(s.data() + from, needle[0], s.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data())
               : std::string_view::npos;
  }
  return s.find(needle, from);
}

// Last occurrence of `needle` that ends at or before `end`.
size_t findBefore(std::string_view s, std::string_view needle, size_t end) {
  // rfind's position bounds where the match starts, so starting at end minus the needle length
  // keeps its end at or before end.
  if (end < needle.size()) return std::string_view::npos;
  return s.rfind(needle, end - needle.size());
}

}  // namespace

struct FuzzyIndex::Pattern {
  std::vector<std::string> chars;  // lower-cased, one code point each

  static Pattern parse(std::string_view text) {
    Pattern p;
    std::string low;
    appendLowered(low, text);
    // Splits the lowered text into code points, each continuation byte staying with its lead byte.
    for (size_t i = 0; i < low.size();) {
      size_t len = 1;
      while (i + len < low.size() && isContinuation(low[i + len])) ++len;
      p.chars.emplace_back(low.substr(i, len));
      i += len;
    }
    return p;
  }
};

struct FuzzyIndex::Found {
  int score = 0;
};

FuzzyIndex::FuzzyIndex(const std::vector<std::string>& values) {
  // offsets_ has one more element than values, so entry i spans offsets_[i] to offsets_[i + 1].
  offsets_.reserve(values.size() + 1);
  offsets_.push_back(0);
  sameLength_.reserve(values.size());
  size_t total = 0;
  for (auto& v : values) total += v.size();
  lowered_.reserve(total);
  original_.reserve(total);
  for (auto& v : values) {
    size_t before = lowered_.size();
    appendLowered(lowered_, v);
    original_ += v;
    sameLength_.push_back(lowered_.size() - before == v.size());
    // When lower-casing changes the byte length, original_ is padded or cut to lowered_'s length
    // so one offsets_ table serves both; case changes are then not scored for that entry.
    if (!sameLength_.back()) original_.resize(lowered_.size(), ' ');  // keep the two aligned
    offsets_.push_back(static_cast<uint32_t>(lowered_.size()));
  }
}

std::string_view FuzzyIndex::lowered(size_t index) const {
  return std::string_view(lowered_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
}

std::string_view FuzzyIndex::original(size_t index) const {
  return std::string_view(original_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
}

std::optional<FuzzyIndex::Found> FuzzyIndex::match(const Pattern& p, size_t index,
                                                   std::vector<uint32_t>* bytes) const {
  std::string_view s = lowered(index);
  // Forward: the earliest place where the whole pattern has matched.
  size_t pos = 0;
  for (auto& c : p.chars) {
    size_t hit = findFrom(s, c, pos);
    if (hit == std::string_view::npos) return std::nullopt;
    pos = hit + c.size();
  }
  // Backward from there: the tightest window ending at that place.
  size_t matchBytes[64];
  size_t end = pos;
  // matchBytes is sized for the 64-character limit checked before match is called. Right to left,
  // each character takes its latest occurrence: for "ab" in "aab" the forward pass uses bytes 0
  // and 2, this pass 1 and 2, which then count as adjacent.
  for (size_t k = p.chars.size(); k-- > 0;) {
    size_t hit = findBefore(s, p.chars[k], end);
    matchBytes[k] = hit;
    end = hit;
  }

  std::string_view orig = original(index);
  bool caseComparable = sameLength_[index];
  // For "fb" in "foo/bar": f at 0 gets 10, b after "/" gets 20, the leading penalty is 0 and the 5
  // unmatched characters cost 5, so the score is 25.
  int score = 0;
  size_t prevEnd = std::string_view::npos;
  for (size_t k = 0; k < p.chars.size(); ++k) {
    size_t b = matchBytes[k];
    if (b == 0) {
      score += kFirstCharBonus;
    } else {
      if (isSeparator(s[b - 1])) score += kSeparatorBonus;
      if (caseComparable && orig[b - 1] >= 'a' && orig[b - 1] <= 'z' && orig[b] >= 'A' &&
          orig[b] <= 'Z') {
        score += kCamelCaseBonus;
      }
    }
    if (b == prevEnd) score += kAdjacentBonus;
    prevEnd = b + p.chars[k].size();
    if (bytes) bytes->push_back(static_cast<uint32_t>(b));
  }
  uint32_t leading = charsBefore(s, matchBytes[0]);
  // Each unmatched leading character costs 5, capped at 15: three or more cost 15.
  score += std::max(kMaxLeadingPenalty, kLeadingPenalty * static_cast<int>(leading));
  uint32_t total = charsBefore(s, s.size());
  score += kUnmatchedPenalty * static_cast<int>(total - p.chars.size());
  return Found{score};
}

namespace {

// 0, 1, ..., n - 1 without storing them.
struct AllIndexes {
  // Gives rankOver the same begin, end and size shape as a candidate vector.
  size_t n;
  struct iterator {
    uint32_t i;
    uint32_t operator*() const { return i; }
    iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator!=(const iterator& o) const { return i != o.i; }
  };
  iterator begin() const { return {0}; }
  iterator end() const { return {static_cast<uint32_t>(n)}; }
  size_t size() const { return n; }
};

}  // namespace

template <class Indexes>
std::optional<std::vector<Ranked>> FuzzyIndex::rankOver(std::string_view pattern,
                                                        const Indexes& indexes,
                                                        const std::atomic<uint64_t>* latest,
                                                        uint64_t generation) const {
  Pattern p = Pattern::parse(pattern);
  std::vector<Ranked> out;
  // Too long a pattern yields an empty list rather than nullopt, which is kept for a stale
  // generation.
  if (p.chars.size() > 64) return out;
  out.reserve(indexes.size());
  size_t seen = 0;
  for (uint32_t i : indexes) {
    // The generation is checked on the first entry and then every 4096, so a stale run stops
    // without an atomic load per entry.
    if ((seen++ & 4095) == 0 && latest && latest->load(std::memory_order_relaxed) != generation) {
      return std::nullopt;
    }
    if (p.chars.empty()) {
      // An empty pattern keeps every entry, all scoring 0.
      out.push_back({i, 0});
    } else if (auto found = match(p, i, nullptr)) {
      out.push_back({i, found->score});
    }
  }
  // stable_sort keeps equal scores in the order the entries were visited.
  std::stable_sort(out.begin(), out.end(),
                   [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
  return out;
}

std::optional<std::vector<Ranked>> FuzzyIndex::rank(std::string_view pattern,
                                                    const std::atomic<uint64_t>* latest,
                                                    uint64_t generation) const {
  return rankOver(pattern, AllIndexes{size()}, latest, generation);
}

std::optional<std::vector<Ranked>> FuzzyIndex::rankWithin(std::string_view pattern,
                                                          const std::vector<uint32_t>& candidates,
                                                          const std::atomic<uint64_t>* latest,
                                                          uint64_t generation) const {
  return rankOver(pattern, candidates, latest, generation);
}

std::vector<uint32_t> FuzzyIndex::positions(std::string_view pattern, size_t index) const {
  Pattern p = Pattern::parse(pattern);
  std::vector<uint32_t> bytes;
  if (p.chars.empty() || p.chars.size() > 64 || index >= size()) return {};
  if (!match(p, index, &bytes)) return {};
  std::string_view s = lowered(index);
  std::vector<uint32_t> chars;
  // match records byte offsets in the lowered text; charsBefore turns each into a code point
  // index.
  for (auto b : bytes) chars.push_back(charsBefore(s, b));
  return chars;
}

}  // namespace murmex::tui
