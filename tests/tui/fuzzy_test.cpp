/*
 * Tests FuzzyIndex, which ranks stored strings against a pattern whose characters must appear in
 * order, ignoring case. The order() helper reduces a ranking to the original indexes so that cases
 * can compare orders directly. It dereferences the result, relying on rank to return a value when
 * no generation counter is passed.
 */
#include "tui/fuzzy.hpp"

#include <gtest/gtest.h>

namespace murmex::tui {
namespace {

std::vector<uint32_t> order(const FuzzyIndex& index, std::string_view pattern) {
  std::vector<uint32_t> out;
  auto ranked = index.rank(pattern);
  for (auto& r : *ranked) out.push_back(r.index);
  return out;
}

using Order = std::vector<uint32_t>;

TEST(Fuzzy, MatchesCharactersInOrderIgnoringCase) {
  FuzzyIndex index({"/home/u/Project/log.jsonl fix the bug", "abc", "ÉCOLE", "cba"});
  EXPECT_EQ(order(index, "pjl"), Order{0});
  EXPECT_EQ(order(index, "PROJECT"), Order{0});
  EXPECT_EQ(order(index, "école"), Order{2});
  EXPECT_EQ(order(index, "abc"), Order{1});
  EXPECT_EQ(order(index, "zz"), Order{});
  // An empty pattern matches every value in list order, and case folding covers non-ASCII letters
  // as well.
  EXPECT_EQ(order(index, ""), (Order{0, 1, 2, 3}));
}

TEST(Fuzzy, RanksBoundariesAndRunsFirstAndKeepsOrderOnTies) {
  struct Case {
    const char* what;
    std::vector<std::string> values;
    std::string pattern;
    Order best;
  };
  // Each case lists indexes from best to worst. Ranking favours consecutive runs, matches after a
  // slash or at a camel-case bump, a match on the first character, and shorter values. It scores
  // the tightest window, so "a/b" at the end beats an a and a b six characters apart.
  const Case cases[] = {
      {"adjacent run beats scattered", {"xaxxbxxc", "xxabcxxx"}, "abc", {1, 0}},
      {"after a separator beats mid-word", {"xxxxlog", "xxx/log"}, "log", {1, 0}},
      {"camel case boundary", {"xxxxbar", "xxxfBar"}, "bar", {1, 0}},
      {"first character", {"xab", "abx"}, "ab", {1, 0}},
      {"shorter value loses less", {"ab-long-tail", "ab-x"}, "ab", {1, 0}},
      {"equal scores keep the list order", {"same", "same", "same"}, "sa", {0, 1, 2}},
      {"tightest window is scored", {"a/xx/a/b", "ayyyyyyb"}, "ab", {0, 1}},
  };
  for (const auto& c : cases) {
    FuzzyIndex index(c.values);
    EXPECT_EQ(order(index, c.pattern), c.best) << c.what;
  }
}

TEST(Fuzzy, PositionsAreCharacterIndexes) {
  FuzzyIndex index({"日本/abc", "xyz"});
  // Positions count characters, not bytes: each CJK character is one position, so in 日本/abc the a
  // is 3 and the c is 5.
  EXPECT_EQ(index.positions("ac", 0), (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(index.positions("本a", 0), (std::vector<uint32_t>{1, 3}));
  EXPECT_TRUE(index.positions("q", 1).empty());
}

TEST(Fuzzy, ANewerGenerationStopsARun) {
  std::vector<std::string> values(10000, "some/path/value");
  FuzzyIndex index(values);
  std::atomic<uint64_t> latest{2};
  // rank takes a shared latest counter and its own generation. When latest is already newer, the
  // run stops and returns no value; a run for the current generation returns all 10000 matches.
  EXPECT_FALSE(index.rank("val", &latest, 1).has_value());
  EXPECT_EQ(index.rank("val", &latest, 2)->size(), values.size());
}

}  // namespace
}  // namespace murmex::tui
