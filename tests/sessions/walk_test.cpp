/*
 * Tests walkTree. Entries come depth-first with each directory's children in byte order, so "B"
 * precedes "a", "10" precedes "2" and é comes last, and returning SkipDir hides a directory's
 * contents. Links are reported as non-directories and never followed, an unreadable directory is
 * listed but not entered, and a missing root gives nothing.
 */
#include "sessions/walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "home_fixture.hpp"

namespace murmex::sessions {
namespace {

class Walk : public testing::HomeFixture {
 protected:
  // "d:" or "f:" and the path below the home directory, in visiting order.
  std::vector<std::string> visit(const std::string& root, std::string_view skipName = "") {
    std::vector<std::string> seen;
    walkTree(root, [&](const WalkEntry& entry) {
      std::string rel(entry.path);
      // The home directory itself has no relative part, so it is shown as ".".
      rel = rel.size() > home().size() ? rel.substr(home().size() + 1) : ".";
      seen.push_back((entry.isDir ? "d:" : "f:") + rel);
      EXPECT_TRUE(entry.path.ends_with(entry.name));
      // Only a directory whose name equals skipName is skipped.
      return entry.isDir && entry.name == skipName ? WalkAction::SkipDir : WalkAction::Continue;
    });
    return seen;
  }
};

TEST_F(Walk, DepthFirstInByteOrderSkippingAsAsked) {
  write("t/b/z.txt", "");
  write("t/B", "");
  write("t/a.b", "");
  write("t/a/2", "");
  write("t/a/10", "");
  write("t/skip/inner", "");
  write("t/\xc3\xa9", "");
  mkdir("t/empty");
  // "a" sorts before "a.b" as its prefix, so the contents of directory a come before the file a.b.
  const std::vector<std::string> want = {
      "d:t",      "f:t/B",    "d:t/a",      "f:t/a/10",         "f:t/a/2",
      "f:t/a.b",  "d:t/b",    "f:t/b/z.txt", "d:t/empty",       "d:t/skip",
      "f:t/\xc3\xa9",
  };
  EXPECT_EQ(visit(path("t"), "skip"), want);
}

TEST_F(Walk, NeverFollowsLinks) {
  write("real/x.jsonl", "");
  link(path("real"), "t/dirlink");
  link("t", "t/loop");
  link(path("nowhere"), "t/dangling.jsonl");
  link(path("real"), "rootlink");
  EXPECT_EQ(visit(path("t")),
            (std::vector<std::string>{"d:t", "f:t/dangling.jsonl", "f:t/dirlink", "f:t/loop"}));
  // A root that is a link is one entry that is not a directory.
  EXPECT_EQ(visit(path("rootlink")), std::vector<std::string>{"f:rootlink"});
  EXPECT_TRUE(visit(path("missing")).empty());
}

TEST_F(Walk, PassesOverADirectoryItCannotRead) {
  if (runningAsRoot()) GTEST_SKIP() << "permission bits do not stop root";
  write("t/a/x", "");
  write("t/b/y", "");
  // With mode 0, t/a is still listed but its file x is never seen.
  ASSERT_EQ(chmod(path("t/a").c_str(), 0), 0);
  EXPECT_EQ(visit(path("t")), (std::vector<std::string>{"d:t", "d:t/a", "d:t/b", "f:t/b/y"}));
}

TEST_F(Walk, GivesAFileRootAsOneEntry) {
  write("file.jsonl", "{}");
  EXPECT_EQ(visit(path("file.jsonl")), std::vector<std::string>{"f:file.jsonl"});
}

}  // namespace
}  // namespace murmex::sessions
