// Files that are not what a log should be: binary data, huge lines, pipes, devices, link loops,
// and trees that change while they are read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "home_fixture.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"

namespace murmex::sessions {
namespace {

using Robustness = testing::HomeFixture;

constexpr size_t kMiB = 1u << 20;

// A JSON object line of exactly `size` bytes carrying `cwd`.
std::string objectLine(size_t size, std::string_view cwd) {
  // The padding is size minus the head minus the two closing bytes, so size must exceed the head's
  // length plus 2.
  const std::string head = R"({"cwd":")" + std::string(cwd) + R"(","type":"session","pad":")";
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

// Limits these cases pin: the directory readers use lines under 2 MiB, with a carriage return
// counting toward the length, and a longer line ends reading of the whole file; the preview uses
// lines under 1 MiB, cut to 140 bytes.
TEST_F(Robustness, LinesAroundTheReaderLimits) {
  const struct {
    std::string_view name;
    std::string content;
    std::string_view cwd;
    size_t previewSize;
  } cases[] = {
      {"just under 1 MiB", objectLine(kMiB - 1, "/a"), "/a", 140},
      {"exactly 1 MiB", objectLine(kMiB, "/a"), "/a", 0},
      {"just under 2 MiB", objectLine(2 * kMiB - 1, "/a"), "/a", 0},
      {"exactly 2 MiB", objectLine(2 * kMiB, "/a"), "", 0},
      {"just under 2 MiB with CRLF", objectLine(2 * kMiB - 1, "/a") + "\r\n", "", 0},
      {"3 MiB line ends the file", objectLine(3 * kMiB, "/a") + "\n" + objectLine(100, "/b"), "",
       0},
      {"found before a 3 MiB line", objectLine(100, "/b") + "\n" + objectLine(3 * kMiB, "/a"),
       "/b", 100},
  };
  for (const auto& c : cases) {
    const std::string file = write("big.jsonl", c.content);
    EXPECT_EQ(extractClaudeCwdFromLog(file), c.cwd) << c.name;
    EXPECT_EQ(extractCwdFromLog(file), c.cwd) << c.name;
    // Pi reports "Unknown" where the other readers give "".
    EXPECT_EQ(piWorkingDirForLog(file), c.cwd.empty() ? "Unknown" : c.cwd) << c.name;
    EXPECT_EQ(previewLine(file, 140).size(), c.previewSize) << c.name;
  }
}

// Discovery reads a log once for both its preview and its directory where it can; lines
// between the preview's limit and the directory readers' limit must still give the directory.
TEST_F(Robustness, DiscoveryHandlesLinesBetweenTheTwoLimits) {
  const std::string r = ".pi/agent/sessions/";
  const std::string big = objectLine(kMiB + kMiB / 2, "/big");
  // Times 30, 20 and 10 put a, b and c in that order in the result. a's preview comes from its
  // short first line and its directory from the 1.5 MiB second line; b's first line is too long to
  // preview yet supplies /big before /after is reached; c's 3 MiB line stops both readers.
  write(r + "a.jsonl", "{\"type\":\"message\"}\n" + big + "\n", 30);
  write(r + "b.jsonl", big + "\n{\"type\":\"session\",\"cwd\":\"/after\"}\n", 20);
  write(r + "c.jsonl", objectLine(3 * kMiB, "/huge") + "\n{\"type\":\"session\",\"cwd\":\"/x\"}", 10);
  auto logs = findPiLogs(0, "");
  ASSERT_TRUE(logs.has_value());
  ASSERT_EQ(logs->size(), 3u);
  EXPECT_EQ((*logs)[0].Preview, "{\"type\":\"message\"}");
  EXPECT_EQ((*logs)[0].Dir, "/big");
  EXPECT_EQ((*logs)[1].Preview, "");
  EXPECT_EQ((*logs)[1].Dir, "/big");
  EXPECT_EQ((*logs)[2].Preview, "");
  EXPECT_EQ((*logs)[2].Dir, "Unknown");
}

TEST_F(Robustness, BinaryFilesReadAsNothingUseful) {
  // A fixed seed keeps the binary bytes the same on every run.
  std::mt19937 random(7);
  std::string bytes(200000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  const std::string file = write(".pi/agent/sessions/bin.jsonl", bytes, 10);
  // The newer ok.jsonl comes first, and its directory is still found after 5000 binary bytes.
  write(".pi/agent/sessions/ok.jsonl", bytes.substr(0, 5000) + "\n{\"type\":\"session\",\"cwd\":\"/ok\"}", 20);
  auto logs = findPiLogs(0, "");
  ASSERT_TRUE(logs.has_value());
  ASSERT_EQ(logs->size(), 2u);
  EXPECT_EQ((*logs)[0].Dir, "/ok");
  EXPECT_EQ((*logs)[1].Dir, "Unknown");
  EXPECT_LE((*logs)[1].Preview.size(), 140u);
  EXPECT_EQ(extractCwdFromLog(file), "");
  EXPECT_FALSE(hasSessionID(file, "x"));
}

TEST_F(Robustness, PipesDevicesAndLinkLoopsNeverBlockOrBreakTheWalk) {
  const std::string r = ".codex/sessions/";
  mkdir(r);
  // A fifo with no writer, a link to /dev/zero, two links naming each other and a link back to the
  // root; only real.jsonl holds a session.
  ASSERT_EQ(mkfifo(path(r + "fifo.jsonl").c_str(), 0600), 0);
  link("/dev/zero", r + "zero.jsonl");
  link(path(r + "loop-b.jsonl"), r + "loop-a.jsonl");
  link(path(r + "loop-a.jsonl"), r + "loop-b.jsonl");
  link(path(r), r + "sub/up");
  write(r + "real.jsonl", R"({"payload":{"id":"real","cwd":"/r"}})", 5);

  auto logs = findCodexLogs(0, "");
  ASSERT_TRUE(logs.has_value());
  ASSERT_EQ(logs->size(), 3u);  // the pipe, the device link and the real log
  for (const LogFile& log : *logs) {
    if (log.Name == "real.jsonl") continue;
    EXPECT_EQ(log.Dir, "Unknown") << log.Name;
    EXPECT_EQ(log.Preview, "") << log.Name;
  }
  // Lookup by id still finds the real log past the pipe, the device and the loops.
  EXPECT_EQ(findCodexLogBySessionID("real").value(), path(r + "real.jsonl"));
  EXPECT_FALSE(findCodexLogBySessionID("none").has_value());
}

// Logs appear, grow and vanish while discoveries and lookups run: every call must still
// return a list whose entries are well-formed.
TEST_F(Robustness, TreesThatChangeWhileRead) {
  const std::string r = ".pi/agent/sessions/";
  const std::string c = ".codex/sessions/";
  for (int i = 0; i < 20; ++i) {
    // Twenty stable logs mean every discovery lists at least 20 entries, whatever the churn does.
    write(r + "keep" + std::to_string(i) + ".jsonl", R"({"type":"session","cwd":"/k"})", 100 + i);
  }
  std::atomic<bool> stop{false};
  // Each round appends to one of seven files in both trees, padded with 0, 40000 or 80000 spaces,
  // and removes it on every third round, until stopped or after 2000 rounds.
  std::thread churn([&] {
    for (int round = 0; !stop.load() && round < 2000; ++round) {
      const std::string name = "churn" + std::to_string(round % 7) + ".jsonl";
      for (const std::string& dir : {path(r), path(c)}) {
        std::filesystem::create_directories(dir);
        std::ofstream out(dir + name, std::ios::app);
        out << R"({"type":"session","cwd":"/c","payload":{"id":"churn"}})" << "\n" << std::string(
            static_cast<size_t>(round % 3) * 40000, ' ') << "{\"a\":1}\n";
        out.close();
        if (round % 3 == 2) std::filesystem::remove(dir + name);
      }
    }
  });
  for (int i = 0; i < 15; ++i) {
    auto pi = findPiLogs(0, "");
    ASSERT_TRUE(pi.has_value());
    EXPECT_GE(pi->size(), 20u);
    for (const LogFile& log : *pi) {
      EXPECT_FALSE(log.Dir.empty());
      EXPECT_EQ(log.Path.substr(log.Path.size() - log.Name.size()), log.Name);
    }
    ASSERT_TRUE(findCodexLogs(5, "").has_value());
    (void)findCodexLogBySessionID("churn");
  }
  // The thread is stopped and joined before the test returns, so no writer outlives the fixture.
  stop.store(true);
  churn.join();
}

}  // namespace
}  // namespace murmex::sessions
