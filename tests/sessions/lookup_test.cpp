/*
 * Tests finding a Codex session log by id below ~/.codex/sessions. The id is trimmed, matching
 * .jsonl files compete on modification time, and equal times go to whichever file the walk reaches
 * first. A blank id, a missing sessions directory and an unmatched id each give their own error
 * message.
 */
#include "sessions/lookup.hpp"

#include <gtest/gtest.h>

#include "home_fixture.hpp"

namespace murmex::sessions {
namespace {

using Lookup = testing::HomeFixture;

// Builds a Codex-style log: a session_meta record carrying the id under payload, then an unrelated
// event record.
std::string withID(std::string_view id) {
  return "{\"timestamp\":\"t\",\"type\":\"session_meta\",\"payload\":{\"id\":\"" + std::string(id) +
         "\",\"cwd\":\"/w\"}}\n{\"type\":\"event_msg\"}\n";
}

TEST_F(Lookup, ReportsTheThreeFailures) {
  auto blank = findCodexLogBySessionID(" \t ");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message, "missing codex session id");

  // An id held only in history.jsonl, outside the sessions directory, does not count, so the error
  // is about the missing directory.
  write(".codex/history.jsonl", R"({"session_id":"abc","id":"abc"})");
  auto noRoot = findCodexLogBySessionID("abc");
  ASSERT_FALSE(noRoot.has_value());
  EXPECT_EQ(noRoot.error().message, "no codex sessions directory found");

  // None of these match "abc": a longer id, files under any directory named index, and a .json
  // extension; the ABCDEF check shows the match is also case-sensitive.
  write(".codex/sessions/2025/x.jsonl", withID("abcdef"));
  write(".codex/sessions/index/abc.jsonl", withID("abc"));
  write(".codex/sessions/deep/index/abc.jsonl", withID("abc"));
  write(".codex/sessions/abc.json", withID("abc"));
  auto missing = findCodexLogBySessionID("  abc \n");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "no codex session found for id abc");
  EXPECT_FALSE(findCodexLogBySessionID("ABCDEF").has_value());
}

TEST_F(Lookup, NewestCarrierWinsAndTiesGoToWalkOrder) {
  const std::string s = ".codex/sessions/";
  write(s + "2025/01/a.jsonl", withID("id-1"), 100);
  // The id may sit in a later record, here the third; the newer d.jsonl loses because "id-1-other"
  // is not the whole id.
  const std::string newest = write(s + "2025/02/b.jsonl", "{}\n{}\n" + withID("id-1"), 300);
  write(s + "2025/03/c.jsonl", withID("id-2"), 900);
  write(s + "2025/04/d.jsonl", "{\"id\":\"id-1-other\"}", 950);
  EXPECT_EQ(findCodexLogBySessionID(" id-1 ").value(), path(newest.substr(home().size() + 1)));

  // a.jsonl and b.jsonl tie at 500 and a is reached first in the walk; z.jsonl at 499 loses even
  // though its directory 04 sorts before 05.
  const std::string tieFirst = write(s + "2025/05/a.jsonl", R"({"id":"tie"})", 500);
  write(s + "2025/05/b.jsonl", R"({"id":"tie"})", 500);
  write(s + "2025/04/z.jsonl", R"({"id":"tie"})", 499);
  EXPECT_EQ(findCodexLogBySessionID("tie").value(), tieFirst);
}

// The link's own time is compared, not its target's 100: at 300 the link beats the real file's
// 200, and at 150 it loses.
TEST_F(Lookup, UsesTheTimeOfALinkItself) {
  const std::string s = ".codex/sessions/";
  write("elsewhere/old.txt", withID("linked"), 100);
  const std::string real = write(s + "real.jsonl", withID("linked"), 200);
  const std::string viaLink = link(path("elsewhere/old.txt"), s + "link.jsonl");
  setTime(viaLink, 300, 0, /*ofLink=*/true);
  EXPECT_EQ(findCodexLogBySessionID("linked").value(), viaLink);
  setTime(viaLink, 150, 0, /*ofLink=*/true);
  EXPECT_EQ(findCodexLogBySessionID("linked").value(), real);
}

TEST_F(Lookup, FindsAmongManyLogs) {
  // Enough logs to spread the search over threads; the answer must not depend on them.
  const std::string s = ".codex/sessions/";
  for (int i = 0; i < 64; ++i) {
    const std::string id = i % 8 == 0 ? "shared" : "own-" + std::to_string(i);
    write(s + "d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".jsonl", withID(id),
          1000 + (i % 16));
  }
  // Times 1000 + i%16 peak at 15 for i = 15, 31, 47, 63; "shared" is at i % 8 == 0, whose
  // newest time is 1008 (i = 8, 24, 40, 56); walk order puts d0/f40 first among them.
  EXPECT_EQ(findCodexLogBySessionID("shared").value(), path(s + "d0/f40.jsonl"));
  // 63 % 5 is 3, so the only carrier of "own-63" sits in d3.
  EXPECT_EQ(findCodexLogBySessionID("own-63").value(), path(s + "d3/f63.jsonl"));
}

}  // namespace
}  // namespace murmex::sessions
