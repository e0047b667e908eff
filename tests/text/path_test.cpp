#include <gtest/gtest.h>

#include "text/path.hpp"

namespace murmex::text {
namespace {

TEST(CleanPath, FollowsTheLexicalRules) {
  // Rules shown by the table: .. above the root is dropped ("/../a" gives "/a"), but in a relative
  // path it is kept ("a/../.." gives ".."). An empty result becomes ".". Names that only begin
  // with dots, such as "..." or "..b", are ordinary elements.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../a", "/a"},
      {"/a/../..", "/"},
      {"a/../..", ".."},
      {"../../x/..", "../.."},
      {"./", "."},
      {"2025/01/rollout.jsonl", "2025/01/rollout.jsonl"},
      {"/home/ana//.codex/./sessions/x.jsonl", "/home/ana/.codex/sessions/x.jsonl"},
      {"a/b/../../c/", "c"},
      {"...", "..."},
      {"/a/..b/c", "/a/..b/c"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(PathParts, BaseNameExtensionAndJoin) {
  // baseName ignores a trailing slash, returns "/" for the root and "." for empty input.
  EXPECT_EQ(baseName("/a/b/c.jsonl"), "c.jsonl");
  EXPECT_EQ(baseName("c.jsonl"), "c.jsonl");
  EXPECT_EQ(baseName("/a/b/"), "b");
  EXPECT_EQ(baseName("/"), "/");
  EXPECT_EQ(baseName(""), ".");

  // extension starts at the last dot of the base name and keeps its case. A dot that appears only
  // in a directory gives an empty result, and a name starting with a dot, such as .jsonl, is all
  // extension.
  const std::pair<std::string_view, std::string_view> extensions[] = {
      {"/a/x.jsonl", ".jsonl"}, {"/a/a.b.jsonl", ".jsonl"}, {"/a/notes.JSONL", ".JSONL"},
      {"/a/a.jsonl.bak", ".bak"}, {"/a.d/file", ""},        {"/a/.jsonl", ".jsonl"},
  };
  for (const auto& [in, want] : extensions) EXPECT_EQ(extension(in), want) << in;

  // joinPath cleans its result: the separator is not doubled, an empty part adds nothing, and a
  // trailing slash is dropped.
  EXPECT_EQ(joinPath("/home/ana/", ".codex/sessions"), "/home/ana/.codex/sessions");
  EXPECT_EQ(joinPath("/home/ana", ""), "/home/ana");
  EXPECT_EQ(joinPath("", "x/"), "x");
}

}  // namespace
}  // namespace murmex::text
