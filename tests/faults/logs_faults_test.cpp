// The file system and the logs at their worst: link loops, dangling links, a root that is a
// link, unreadable entries, vanished files, a log still being written, lines at and past the
// buffer limits, binary bytes and broken text. Nothing crashes or hangs, and each listing and
// reading is what the reading rules give.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "json/lines.hpp"
#include "json/record.hpp"
#include "preview/claude_preview.hpp"
#include "preview/codex_preview.hpp"
#include "preview/pi_preview.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace murmex {
namespace {

using testing::TempDir;

// Points HOME at a directory for the scope.
class HomeAt {
 public:
  explicit HomeAt(const std::string& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeAt() { ::setenv("HOME", old_.c_str(), 1); }
  HomeAt(const HomeAt&) = delete;
  HomeAt& operator=(const HomeAt&) = delete;

 private:
  std::string old_;
};

bool runningAsRoot() { return ::geteuid() == 0; }

std::set<std::string> names(const std::vector<sessions::LogFile>& logs) {
  std::set<std::string> out;
  for (const auto& log : logs) out.insert(log.Name);
  return out;
}

// The listed log of that name, or an empty record.
sessions::LogFile byName(const std::vector<sessions::LogFile>& logs, std::string_view name) {
  for (const auto& log : logs)
    if (log.Name == name) return log;
  return {};
}

// A JSON object line of exactly `size` bytes.
std::string paddedLine(size_t size) { return "{\"pad\":\"" + std::string(size - 10, 'x') + "\"}"; }

TEST(LogFaults, TreeWithLinksLoopsAndBinaryFiles) {
  TempDir home, outside;
  auto root = home.path() / ".codex/sessions";
  std::string meta = "{\"type\":\"session_meta\",\"payload\":{\"id\":\"i\",\"cwd\":\"/w\"}}\n";
  home.write(".codex/sessions/2025/plain.jsonl", meta);
  auto target = outside.write("real.jsonl", meta);
  fs::create_directory_symlink(root, root / "2025/loop");            // a directory link: not followed
  fs::create_symlink("self.jsonl", root / "self.jsonl");             // a link loop: its status fails
  fs::create_symlink(outside.path() / "gone.jsonl", root / "dangling.jsonl");
  fs::create_symlink(target, root / "linked.jsonl");                 // listed through the link
  std::string binary(4096, '\0');
  std::mt19937 random(7);
  for (char& c : binary) c = static_cast<char>(random());
  home.write(".codex/sessions/binary.jsonl", binary);
  home.write(".codex/sessions/long.jsonl", paddedLine(json::kPreviewLineLimit) + "\n" + meta);
  fs::create_directory(root / "dir.jsonl");

  HomeAt at(home.str());
  auto logs = sessions::findCodexLogs(0, "");
  ASSERT_TRUE(logs.has_value());
  EXPECT_EQ(names(*logs), (std::set<std::string>{"binary.jsonl", "linked.jsonl", "long.jsonl", "plain.jsonl"}));
  EXPECT_EQ(byName(*logs, "linked.jsonl").Dir, "/w");
  EXPECT_EQ(byName(*logs, "long.jsonl").Preview, "");  // its first line reaches the preview limit
  EXPECT_EQ(byName(*logs, "long.jsonl").Dir, "/w");    // the other readers allow 2 MiB
  EXPECT_LE(byName(*logs, "binary.jsonl").Preview.size(), 140u);
}

TEST(LogFaults, RootThatIsALinkYieldsNothing) {
  struct Source {
    std::string root;
    std::function<Result<std::vector<sessions::LogFile>>()> find;
  } sources[] = {
      {".codex/sessions", [] { return sessions::findCodexLogs(0, ""); }},
      {".claude/projects", [] { return sessions::findClaudeLogs(0, ""); }},
      {".pi/agent/sessions", [] { return sessions::findPiLogs(0, ""); }},
  };
  for (const auto& source : sources) {
    TempDir home, real;
    real.write("p/a.jsonl", "{\"type\":\"session\",\"cwd\":\"/w\"}\n");
    fs::create_directories((home.path() / source.root).parent_path());
    fs::create_directory_symlink(real.path(), home.path() / source.root);
    HomeAt at(home.str());
    auto logs = source.find();
    ASSERT_TRUE(logs.has_value()) << source.root;
    EXPECT_TRUE(logs->empty()) << source.root;
  }
}

// What discovery lists under HOME, one line per log: name, Dir, Preview, transcript preview.
std::string describeCodexListing() {
  auto logs = sessions::findCodexLogs(0, "");
  if (!logs) return "error: " + logs.error().message;
  std::vector<std::string> lines;
  for (const auto& log : *logs)
    lines.push_back(log.Name + " dir=" + log.Dir + " preview=" + log.Preview +
                    " transcript=" + preview::transcriptPreview(log.Path));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Runs `body` as the unprivileged user "nobody" in a child process when we are root (permission
// bits do not bind root), else directly; returns what it produced.
std::string asUnprivileged(const std::function<std::string()>& body) {
  if (!runningAsRoot()) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string out = body();
    ssize_t written = ::write(fds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + std::to_string(status);
  return out;
}

TEST(LogFaults, UnreadableEntriesAreListedOrHiddenByTheRules) {
  TempDir home;
  std::string meta = "{\"type\":\"session_meta\",\"payload\":{\"id\":\"i\",\"cwd\":\"/w\"}}";
  auto closedFile = home.write(".codex/sessions/a/closed.jsonl", meta + "\n");
  home.write(".codex/sessions/b/hidden.jsonl", meta + "\n");
  home.write(".codex/sessions/c/open.jsonl", meta + "\n{\"type\":\"message\",\"role\":\"user\",\"content\":\"hi\"}\n");
  ::chmod(home.path().c_str(), 0755);  // the unprivileged user must reach the tree
  ::chmod(closedFile.c_str(), 0);
  auto closedDir = home.path() / ".codex/sessions/b";
  ::chmod(closedDir.c_str(), 0);

  HomeAt at(home.str());
  std::string listing = asUnprivileged(describeCodexListing);
  ::chmod(closedDir.c_str(), 0755);
  EXPECT_EQ(listing,
            "closed.jsonl dir=Unknown preview= transcript=\n"
            "open.jsonl dir=/w preview=" + meta + " transcript=user: hi\n\n");
}

// A file that vanished after the listing reads as "nothing found" everywhere.
TEST(LogFaults, VanishedFileReadsAsNothingFound) {
  TempDir dir;
  std::string path = (dir.path() / "gone.jsonl").string();
  EXPECT_EQ(sessions::previewLine(path, 140), "");
  EXPECT_EQ(sessions::extractCwdFromLog(path), "");
  EXPECT_EQ(sessions::extractClaudeCwdFromLog(path), "");
  EXPECT_EQ(sessions::piWorkingDirForLog(path), "Unknown");
  EXPECT_FALSE(sessions::hasSessionID(path, "i"));
  EXPECT_EQ(preview::transcriptPreview(path), "");
  EXPECT_EQ(preview::claudeTranscriptPreview(path), "");
  EXPECT_EQ(preview::piTranscriptPreview(path), "");
  EXPECT_EQ(json::forEachLine(path, json::kLineLimit, [](std::string_view) { return true; }),
            json::LineEnd::OpenFailed);
}

// An agent still writing: the half-written last line is skipped, and the preview is what the
// complete lines give; once the line is finished it counts.
TEST(LogFaults, LogGrowingWhileRead) {
  struct Source {
    std::string label;
    std::string complete;  // whole lines
    std::string last;      // one more message line, written in two halves
    std::function<std::string(const std::string&)> preview;
  } sources[] = {
      {"codex", "{\"type\":\"message\",\"role\":\"user\",\"content\":\"first\"}\n",
       "{\"type\":\"message\",\"role\":\"assistant\",\"content\":\"second part\"}\n", preview::transcriptPreview},
      {"claude", "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"first\"}}\n",
       "{\"type\":\"assistant\",\"message\":{\"role\":\"assistant\",\"content\":\"second part\"}}\n",
       preview::claudeTranscriptPreview},
      {"pi", "{\"type\":\"message\",\"id\":\"a\",\"message\":{\"role\":\"user\",\"content\":\"first\"}}\n",
       "{\"type\":\"message\",\"id\":\"b\",\"parentId\":\"a\",\"message\":{\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"second part\"}]}}\n",
       preview::piTranscriptPreview},
  };
  for (const auto& source : sources) {
    TempDir dir;
    std::string path = dir.write("log.jsonl", source.complete).string();
    std::string settled = source.preview(path);
    ASSERT_NE(settled.find("first"), std::string::npos) << source.label << ": " << settled;

    std::ofstream(path, std::ios::app) << source.last.substr(0, source.last.size() / 2);
    EXPECT_EQ(source.preview(path), settled) << source.label;

    std::ofstream(path, std::ios::app) << source.last.substr(source.last.size() / 2);
    EXPECT_NE(source.preview(path).find("second part"), std::string::npos) << source.label;
  }
}

// A line whose bytes before its line end reach the reader's limit ends the reading there.
TEST(LogFaults, LinesAtAndPastTheBufferLimits) {
  constexpr size_t MiB = 1u << 20;
  struct Case {
    size_t lineSize;
    bool previewReadsOn;  // the 1 MiB reader gets past it
    bool othersReadOn;    // the 2 MiB readers get past it
  } cases[] = {
      {MiB - 1, true, true},      {MiB, false, true},        {MiB + 1, false, true},
      {2 * MiB - 1, false, true}, {2 * MiB, false, false},   {2 * MiB + 1, false, false},
      {3 * MiB, false, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string label = std::to_string(c.lineSize) + " bytes";
    // An all-blank first line would be skipped, so the long line is real JSON; after it come
    // the lines each reader looks for.
    std::string path = dir.write("long.jsonl", paddedLine(c.lineSize) + "\n" +
                                                   "{\"type\":\"session\",\"cwd\":\"/pi\"}\n" +
                                                   "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"after\"}}\n")
                           .string();
    std::string preview = sessions::previewLine(path, 140);
    EXPECT_EQ(preview.empty(), !c.previewReadsOn) << label;
    if (c.previewReadsOn) {
      EXPECT_EQ(preview, paddedLine(c.lineSize).substr(0, 137) + "...") << label;
    }

    EXPECT_EQ(sessions::piWorkingDirForLog(path), c.othersReadOn ? "/pi" : "Unknown") << label;
    EXPECT_EQ(sessions::extractClaudeCwdFromLog(path), c.othersReadOn ? "/pi" : "") << label;
    EXPECT_EQ(preview::claudeTranscriptPreview(path).find("after") != std::string::npos, c.othersReadOn) << label;

    size_t seen = 0;
    auto end = json::forEachLine(path, json::kLineLimit, [&](std::string_view) {
      ++seen;
      return true;
    });
    EXPECT_EQ(end, c.othersReadOn ? json::LineEnd::EndOfFile : json::LineEnd::TooLong) << label;
    EXPECT_EQ(seen, c.othersReadOn ? 3u : 0u) << label;
  }
}

// Broken lines are skipped or mended, and the message after them still shows.
TEST(LogFaults, BrokenTextInLines) {
  struct Case {
    std::string label;
    std::string line;
    std::string shows;  // in the preview, besides the message after it
  } cases[] = {
      {"invalid UTF-8", "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"bad \xff\xfe\xed\xa0\x80 end\"}}",
       "bad \xEF\xBF\xBD"},
      {"lone surrogates", "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"x\\ud800y\\udc00z\"}}",
       "x\xEF\xBF\xBDy\xEF\xBF\xBDz"},
      {"NUL bytes", "{\"type\":\"user\",\"message\":{\"content\":\"a\0b\"}}"s, ""},
      {"escaped NUL", "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"a\\u0000b\"}}", "a"},
      {"deep nesting", std::string(100000, '['), ""},
      {"deep objects", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "{\"a\":";
         return s + "1" + std::string(50000, '}');
       }(), ""},
      {"binary", "\x00\x01\x02\xff\x80\x1b[2J\x00"s, ""},
  };
  TempDir dir;
  json::Parser parser;
  for (const auto& c : cases) {
    std::string after = "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"next message\"}}\n";
    std::string path = dir.write("broken.jsonl", c.line + "\n" + after).string();
    std::string preview = preview::claudeTranscriptPreview(path);
    EXPECT_NE(preview.find("next message"), std::string::npos) << c.label << ": " << preview;
    if (!c.shows.empty()) {
      EXPECT_NE(preview.find(c.shows), std::string::npos) << c.label << ": " << preview;
    }
    // Every other reader gets through the same bytes.
    (void)preview::transcriptPreview(path);
    (void)preview::piTranscriptPreview(path);
    (void)sessions::previewLine(path, 140);
    (void)sessions::extractCwdFromLog(path);
    (void)sessions::hasSessionID(path, "x");
    (void)parser.record(c.line);
    (void)json::parseDocument(parser, c.line);
    (void)json::scanValue(c.line, 0);
  }
}

}  // namespace
}  // namespace murmex
