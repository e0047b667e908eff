#pragma once
// Fuzzy matching for the list filter. A pattern matches a value when all its characters occur
// in the value in order, compared without regard to case. The score rewards a match at the
// first character, right after a separator ("/", "-", "_", ".", space, backslash), at a
// lower-to-upper case change, and runs of adjacent matches; it penalises unmatched leading
// characters (up to a cap) and every unmatched character. Equal scores keep the list's order.
// Patterns are at most 64 characters (the filter input's limit); longer ones match nothing.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmex::tui {

struct Ranked {
  uint32_t index = 0;  // position of the entry in the unfiltered list
  int score = 0;
  bool operator==(const Ranked&) const = default;
};

class FuzzyIndex {
 public:
  explicit FuzzyIndex(const std::vector<std::string>& values);

  size_t size() const { return offsets_.size() - 1; }

  // Matching entries, best first. Returns nothing when `latest` (if given) stops holding
  // `generation`: a newer filter text has made this run pointless.
  std::optional<std::vector<Ranked>> rank(std::string_view pattern,
                                          const std::atomic<uint64_t>* latest = nullptr,
                                          uint64_t generation = 0) const;

  // The same, looking only at `candidates` (entry indexes in ascending order): the matches of
  // a shorter text that this pattern extends, since only those can match it.
  std::optional<std::vector<Ranked>> rankWithin(std::string_view pattern,
                                                const std::vector<uint32_t>& candidates,
                                                const std::atomic<uint64_t>* latest = nullptr,
                                                uint64_t generation = 0) const;

  // Character positions (code point indexes) in entry `index` at which the pattern matched;
  // empty when it does not match.
  std::vector<uint32_t> positions(std::string_view pattern, size_t index) const;

 private:
  struct Pattern;
  struct Found;
  std::optional<Found> match(const Pattern& p, size_t index, std::vector<uint32_t>* bytes) const;
  template <class Indexes>
  std::optional<std::vector<Ranked>> rankOver(std::string_view pattern, const Indexes& indexes,
                                              const std::atomic<uint64_t>* latest,
                                              uint64_t generation) const;
  std::string_view lowered(size_t index) const;
  std::string_view original(size_t index) const;

  std::string lowered_;   // every value lower-cased, back to back
  std::string original_;  // the values as given, back to back
  std::vector<uint32_t> offsets_;
  std::vector<bool> sameLength_;  // lower-casing kept the byte length (case changes comparable)
};

}  // namespace murmex::tui
