// The three discoveries over small hand-made home directories.
#include "sessions/discovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "home_fixture.hpp"

namespace murmex::sessions {
namespace {

// The fixture's write takes a path below home, the content, a modification time in seconds and
// optionally nanoseconds, and returns the absolute path. testing::at builds the matching time
// point.
class Discovery : public testing::HomeFixture {
 protected:
  // Paths below the home directory, in list order.
  std::vector<std::string> names(const Result<std::vector<LogFile>>& logs) const {
    EXPECT_TRUE(logs.has_value());
    std::vector<std::string> out;
    if (!logs) return out;
    // Cuts home and the following slash, so the names compare against relative paths.
    for (const LogFile& log : *logs) out.push_back(log.Path.substr(home().size() + 1));
    return out;
  }
  // Returns a pointer into logs, valid only while that vector lives, or nullptr when no entry has
  // that path.
  const LogFile* find(const std::vector<LogFile>& logs, std::string_view rel) const {
    for (const LogFile& log : logs) {
      if (log.Path == path(rel)) return &log;
    }
    return nullptr;
  }
};

TEST_F(Discovery, CodexCollectsJsonlFilesOutsideIndexDirectoriesAndTheHistory) {
  const std::string s = ".codex/sessions/";
  write(s + "2025/01/01/rollout-a.jsonl", R"({"payload":{"cwd":"/a"}})", 100);
  write(s + "2025/01/02/rollout-b.jsonl", R"({"type":"x"})", 300);
  write(s + "a.b.jsonl", "{}", 50);
  write(s + "index.jsonl", "{}", 60);
  write(s + "index/x.jsonl", "{}", 500);
  write(s + "deep/index/y.jsonl", "{}", 500);
  write(s + "notes.JSONL", "{}", 500);
  write(s + "a.jsonl.bak", "{}", 500);
  write(s + "dir.jsonl/inner.txt", "{}", 500);
  write(".codex/history.jsonl", "{\"text\":\"<cwd>/hist</cwd>\"}", 200);

  auto logs = findCodexLogs(500, "");
  EXPECT_EQ(names(logs), (std::vector<std::string>{
                             s + "2025/01/02/rollout-b.jsonl", ".codex/history.jsonl",
                             s + "2025/01/01/rollout-a.jsonl", s + "index.jsonl", s + "a.b.jsonl"}));
  const LogFile& b = (*logs)[0];
  EXPECT_EQ(b.Name, "rollout-b.jsonl");
  // rollout-b has no cwd anywhere, so its directory is "Unknown". History takes /hist from the
  // <cwd> tag in its text, and rollout-a takes it from payload.cwd.
  EXPECT_EQ(b.Dir, "Unknown");
  EXPECT_EQ(b.Preview, R"({"type":"x"})");
  EXPECT_EQ(b.ModTime, testing::at(300));
  EXPECT_EQ((*logs)[1].Dir, "/hist");
  EXPECT_EQ((*logs)[2].Dir, "/a");

  // A limit of 2 keeps the two newest entries after sorting.
  EXPECT_EQ(names(findCodexLogs(2, "")),
            (std::vector<std::string>{s + "2025/01/02/rollout-b.jsonl", ".codex/history.jsonl"}));
  EXPECT_EQ(names(findCodexLogs(0, "2025/01/0")),
            (std::vector<std::string>{s + "2025/01/02/rollout-b.jsonl",
                                      s + "2025/01/01/rollout-a.jsonl"}));
  EXPECT_EQ(names(findCodexLogs(0, "history")), std::vector<std::string>{".codex/history.jsonl"});
  // Every listed path begins with home, so matching on it keeps all five.
  EXPECT_EQ(findCodexLogs(0, home())->size(), 5u);
  EXPECT_TRUE(findCodexLogs(0, "2025/01/0" + std::string("X"))->empty());
}

// A missing Codex tree gives an empty list, not an error. An empty history file is still listed,
// with an "Unknown" directory and an empty preview.
TEST_F(Discovery, CodexHistoryAloneAndNothingAtAll) {
  EXPECT_TRUE(findCodexLogs(500, "")->empty());
  write(".codex/history.jsonl", "", 10);
  auto logs = findCodexLogs(500, "");
  EXPECT_EQ(names(logs), std::vector<std::string>{".codex/history.jsonl"});
  EXPECT_EQ((*logs)[0].Dir, "Unknown");
  EXPECT_EQ((*logs)[0].Preview, "");
}

TEST_F(Discovery, CodexIndexGivesWorkingDirectories) {
  const std::string s = ".codex/sessions/";
  const std::string a = write(s + "2025/01/01/rollout-a.jsonl", R"({"cwd":"/from-log"})", 100);
  write(s + "2025/01/02/rollout-b.jsonl", R"({"cwd":"/from-log"})", 200);
  write(s + "2025/01/03/rollout-c.jsonl", R"({"cwd":"/from-log"})", 300);
  write(s + "2025/01/04/rollout-d.jsonl", R"({"cwd":"/from-log"})", 400);
  const std::string messy = home() + "//.codex/./sessions/2025/01/01/x/../rollout-a.jsonl";
  // Each record tests one rule. The messy path is normalized to rollout-a's path, and the first
  // record for a path wins over "/second-a". Member names match regardless of case, but the value
  // DIR_INDEX is not accepted. An empty cwd is ignored. A later numeric cwd makes /c unusable,
  // while a later null leaves /d in place.
  write(s + "index/by-dir/0.jsonl",
        R"({"record_type":"dir_index","session_file":")" + messy + R"(","cwd":"/index-a"})" "\n"
        R"({"record_type":"dir_index","session_file":")" + a + R"(","cwd":"/second-a"})" "\n"
        R"({"Record_Type":"dir_index","SESSION_FILE":"2025/01/02/rollout-b.jsonl","Cwd":"/index-b"})" "\n"
        R"({"record_type":"DIR_INDEX","session_file":"rollout-c.jsonl","cwd":"/wrong-type"})" "\n"
        R"({"record_type":"dir_index","session_file":"rollout-c.jsonl","cwd":""})" "\n"
        R"({"record_type":"dir_index","session_file":"rollout-c.jsonl","cwd":"/c","x":1,"cwd":7})" "\n"
        R"({"record_type":"dir_index","session_file":"rollout-d.jsonl","cwd":"/d","cwd":null})" "\n");
  // Only .jsonl files in the index are read, so this /json record never reaches rollout-c.
  write(s + "index/by-dir/1.json", R"({"record_type":"dir_index","session_file":"rollout-c.jsonl","cwd":"/json"})");

  const auto index = loadCwdIndex();
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->byPath.at(a), "/index-a");
  EXPECT_EQ(index->byBase.at("rollout-a.jsonl"), "/index-a");
  // A relative session_file is stored as written in byPath and is also reachable through its base
  // name, as the lookup at the end shows.
  EXPECT_EQ(index->byPath.at("2025/01/02/rollout-b.jsonl"), "/index-b");
  EXPECT_EQ(index->byBase.count("rollout-c.jsonl"), 0u);
  EXPECT_EQ(index->byBase.at("rollout-d.jsonl"), "/d");

  auto logs = findCodexLogs(0, "");
  ASSERT_TRUE(logs.has_value());
  const std::pair<std::string_view, std::string_view> dirs[] = {
      {"2025/01/01/rollout-a.jsonl", "/index-a"}, {"2025/01/02/rollout-b.jsonl", "/index-b"},
      {"2025/01/03/rollout-c.jsonl", "/from-log"}, {"2025/01/04/rollout-d.jsonl", "/d"}};
  for (const auto& [rel, dir] : dirs) {
    const LogFile* log = find(*logs, s + std::string(rel));
    ASSERT_NE(log, nullptr) << rel;
    EXPECT_EQ(log->Dir, dir) << rel;
  }
  // A log outside the sessions tree still resolves through its base name. With no index at all,
  // and no readable file, the result is "Unknown".
  EXPECT_EQ(workingDirForLog(path("elsewhere/rollout-b.jsonl"), index), "/index-b");
  EXPECT_EQ(workingDirForLog(path("elsewhere/none.jsonl"), std::nullopt), "Unknown");
}

// Without an index directory there is no index. Records of other types leave it empty. One usable
// record found in a nested subdirectory of by-dir is enough.
TEST_F(Discovery, CodexIndexWithoutUsableRecordsIsNone) {
  EXPECT_FALSE(loadCwdIndex().has_value());
  write(".codex/sessions/index/by-dir/a/b.jsonl", R"({"record_type":"other","session_file":"x","cwd":"/x"})");
  EXPECT_FALSE(loadCwdIndex().has_value());
  write(".codex/sessions/index/by-dir/a/c.jsonl", R"({"record_type":"dir_index","session_file":"y.jsonl","cwd":"/y"})");
  EXPECT_TRUE(loadCwdIndex().has_value());
}

// Left out: files whose names begin with "agent-" at any depth, and everything below a directory
// named subagents. Kept: my-agent-1 and Agent-1, since the prefix test is exact and
// case-sensitive, and a file that is itself named subagents.jsonl.
TEST_F(Discovery, ClaudeLeavesOutSubagentLogs) {
  const std::string p = ".claude/projects/";
  write(p + "-home-ana-proj/s1.jsonl", "{\"type\":\"summary\"}\n{\"cwd\":\"/home/ana/proj\"}", 10);
  write(p + "-home-ana-proj/agent-1234.jsonl", "{}", 10);
  write(p + "-home-ana-proj/deep/agent-x.jsonl", "{}", 10);
  write(p + "-home-ana-proj/s1/subagents/a.jsonl", "{}", 10);
  write(p + "x/y/subagents/z/a.jsonl", "{}", 10);
  write(p + "-home-ana-proj/my-agent-1.jsonl", "{}", 20);
  write(p + "-home-ana-proj/Agent-1.jsonl", "{}", 30);
  write(p + "-home-ana-proj/subagents.jsonl", "{\"cwd\":3}", 40);
  write(p + "other/s2.jsonl", "{}", 50);
  auto logs = findClaudeLogs(0, "");
  EXPECT_EQ(names(logs), (std::vector<std::string>{
                             p + "other/s2.jsonl", p + "-home-ana-proj/subagents.jsonl",
                             p + "-home-ana-proj/Agent-1.jsonl",
                             p + "-home-ana-proj/my-agent-1.jsonl", p + "-home-ana-proj/s1.jsonl"}));
  // s1 is oldest, so it is last. Its cwd comes from its second line. subagents.jsonl has a numeric
  // cwd, so it gets "Unknown".
  EXPECT_EQ(logs->back().Dir, "/home/ana/proj");
  EXPECT_EQ((*logs)[1].Dir, "Unknown");
  EXPECT_EQ(names(findClaudeLogs(0, "ana-proj/s")),
            (std::vector<std::string>{p + "-home-ana-proj/subagents.jsonl",
                                      p + "-home-ana-proj/s1.jsonl"}));
}

// Unlike Codex and Claude, Pi keeps logs under directories named index and subagents, so all 40
// are listed. Log i has time 1000+i seconds and 7 ns, so the newest, i = 39, is first.
TEST_F(Discovery, PiListsNestedLogsNewestFirstUnderTheCap) {
  const std::string r = ".pi/agent/sessions/";
  constexpr int kLogs = 40;
  for (int i = 0; i < kLogs; ++i) {
    const std::string dir = i % 3 == 0 ? "index/" : i % 3 == 1 ? "subagents/a/" : "--home-p--/";
    write(r + dir + "s" + std::to_string(100 + i) + ".jsonl",
          R"({"type":"session","cwd":"/p)" + std::to_string(i) + "\"}", 1000 + i, 7);
  }
  auto all = findPiLogs(0, "");
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), size_t{kLogs});
  for (int i = 0; i < kLogs; ++i) {
    const LogFile& log = (*all)[static_cast<size_t>(i)];
    EXPECT_EQ(log.Dir, "/p" + std::to_string(kLogs - 1 - i));
    EXPECT_EQ(log.ModTime, testing::at(1000 + kLogs - 1 - i, 7));
    EXPECT_EQ(log.Name, "s" + std::to_string(100 + kLogs - 1 - i) + ".jsonl");
  }
  auto capped = findPiLogs(25, "");
  ASSERT_EQ(capped->size(), 25u);
  // The capped list is exactly the first 25 of the full list.
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ((*capped)[i].Path, (*all)[i].Path);
  // A negative limit means no cap.
  EXPECT_EQ(findPiLogs(-1, "")->size(), size_t{kLogs});
}

TEST_F(Discovery, EqualTimesKeepWalkOrder) {
  const std::string r = ".pi/agent/sessions/";
  for (std::string_view name : {"c.jsonl", "a/z.jsonl", "b.jsonl", "a.jsonl"}) {
    write(r + std::string(name), "{}", 77);
  }
  write(r + "new.jsonl", "{}", 78);
  // new.jsonl (78) comes first. The four at 77 keep walk order: a/z.jsonl precedes a.jsonl because
  // its first component "a" sorts before "a.jsonl".
  EXPECT_EQ(names(findPiLogs(0, "")),
            (std::vector<std::string>{r + "new.jsonl", r + "a/z.jsonl", r + "a.jsonl",
                                      r + "b.jsonl", r + "c.jsonl"}));
}

// Large trees are walked in pieces on several threads; with equal times the list must still
// come out in walk order (names compared element by element, byte-wise).
TEST_F(Discovery, EqualTimesKeepWalkOrderInLargeTrees) {
  // The expected orders follow from byte-wise component comparison. d0/sub/y precedes d0/x because
  // "sub" < "x.jsonl". d0/... precedes d0.jsonl because "d0" < "d0.jsonl". d10 precedes d2 because
  // '1' < '2'. In the deep layout, 2025/01/02/a precedes 2025/01.jsonl.
  const std::vector<std::string> wide = {
      "a.jsonl", "d0/sub/y.jsonl", "d0/x.jsonl", "d0.jsonl", "d1/x.jsonl", "d10/z/z.jsonl",
      "d2/x.jsonl", "d3/b/c/d.jsonl", "d3/x.jsonl", "d3a.jsonl", "d4/x.jsonl", "d5/x.jsonl",
      "d6/x.jsonl", "d7/x.jsonl", "d8/x.jsonl", "e.jsonl"};
  const std::vector<std::string> deep = {
      "2025/01/01/a.jsonl", "2025/01/02/a.jsonl", "2025/01.jsonl", "2025/02/01/a.jsonl",
      "2025/02/01/b.jsonl", "2025/03/a.jsonl", "2025/x.jsonl", "2025.jsonl", "2026/01/01/a.jsonl",
      "2026/01/01/b/c.jsonl", "2026/02/01/a.jsonl", "zz.jsonl"};
  for (const auto& layout : {wide, deep}) {
    const std::string r = ".pi/agent/sessions/";
    // The Pi tree is cleared before each layout, so the second starts with no files left from the
    // first.
    std::filesystem::remove_all(path(".pi"));
    // Written in reverse so that creation order cannot stand in for walk order.
    for (auto it = layout.rbegin(); it != layout.rend(); ++it) write(r + *it, "{}", 42);
    std::vector<std::string> want;
    for (const std::string& rel : layout) want.push_back(r + rel);
    EXPECT_EQ(names(findPiLogs(0, "")), want);
  }
}

TEST_F(Discovery, LinksAreListedThroughTheirTargetsAndDanglingOnesDropped) {
  const std::string r = ".pi/agent/sessions/";
  // The target's time (500 s, 123 ns) and content must appear on the link x.jsonl, even though the
  // target's name does not end in .jsonl.
  write("elsewhere/target.txt", R"({"type":"session","cwd":"/target"})", 500, 123);
  link(path("elsewhere/target.txt"), r + "x.jsonl");
  link(path("elsewhere/none"), r + "dangling.jsonl");
  link(path("elsewhere"), r + "dirlink.jsonl");
  // The time of elsewhere is set after all writes into it, so its time stays at 600 and the
  // directory link is newest.
  setTime(path("elsewhere"), 600);
  auto logs = findPiLogs(0, "");
  // A link to a directory is an entry like any other: listed, but there is no line to read.
  EXPECT_EQ(names(logs), (std::vector<std::string>{r + "dirlink.jsonl", r + "x.jsonl"}));
  const LogFile& dirLink = (*logs)[0];
  EXPECT_EQ(dirLink.ModTime, testing::at(600));
  EXPECT_EQ(dirLink.Dir, "Unknown");
  EXPECT_EQ(dirLink.Preview, "");
  const LogFile& x = (*logs)[1];
  EXPECT_EQ(x.ModTime, testing::at(500, 123));
  EXPECT_EQ(x.Dir, "/target");
  EXPECT_EQ(x.Name, "x.jsonl");
  EXPECT_EQ(x.Preview, R"({"type":"session","cwd":"/target"})");
}

// The target directory holds a valid log, yet a root that is itself a link gives an empty list for
// all three discoveries.
TEST_F(Discovery, RootsThatAreLinksYieldNothing) {
  write("real/s.jsonl", R"({"type":"session","cwd":"/x"})", 5);
  link(path("real"), ".pi/agent/sessions");
  link(path("real"), ".claude/projects");
  link(path("real"), ".codex/sessions");
  EXPECT_TRUE(findPiLogs(0, "")->empty());
  EXPECT_TRUE(findClaudeLogs(0, "")->empty());
  EXPECT_TRUE(findCodexLogs(0, "")->empty());
}

TEST_F(Discovery, UnreadableFilesAreListedWithoutPreviewOrDirectory) {
  // Root reads the files regardless of their permission bits, so the test would not hold there.
  if (runningAsRoot()) GTEST_SKIP() << "permission bits do not stop root";
  const std::string r = ".pi/agent/sessions/";
  const std::string locked = write(r + "locked.jsonl", R"({"type":"session","cwd":"/x"})", 5);
  write(r + "hidden/h.jsonl", "{}", 6);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(chmod(path(r + "hidden").c_str(), 0), 0);
  auto logs = findPiLogs(0, "");
  // The locked file is still listed with its time from stat, but has nothing read from it. The
  // unreadable subdirectory's logs are skipped without turning the result into an error.
  EXPECT_EQ(names(logs), std::vector<std::string>{r + "locked.jsonl"});
  EXPECT_EQ((*logs)[0].Dir, "Unknown");
  EXPECT_EQ((*logs)[0].Preview, "");
}

}  // namespace
}  // namespace murmex::sessions
