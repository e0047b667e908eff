// The fast paths (cap before reading, raw-line tests before decoding, newest-first lookup,
// parallel reading) checked against a plain reading of every file of a generated corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "home_fixture.hpp"
#include "json/content.hpp"
#include "json/lines.hpp"
#include "json/record.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"
#include "text/path.hpp"

namespace murmex::sessions {
namespace {

namespace fs = std::filesystem;

// ---- A plain reading: every line of every file decoded, no shortcuts ---------------------

// Paths below `root` in walk order: components compared byte-wise, links not followed.
std::vector<std::string> plainWalk(const std::string& root, std::string_view excluded,
                                   bool (*accept)(std::string_view) = nullptr) {
  // Each path is kept as a list of its components, so sorting compares component by component,
  // byte-wise. For example, a/z.jsonl (["a","z.jsonl"]) sorts before a.jsonl (["a.jsonl"]) because
  // "a" < "a.jsonl".
  std::vector<std::vector<std::string>> found;
  std::error_code ec;
  // Any iteration error ends the walk quietly with whatever has been found. The iterator does not
  // descend through directory links.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A directory named excluded is listed in no way and not descended into. An empty excluded
    // never matches, because a directory's own name is never empty. A link to a directory falls
    // through to the extension test, so a link named *.jsonl is kept.
    if (it->is_directory() && !it->is_symlink()) {
      if (name == excluded) it.disable_recursion_pending();
      continue;
    }
    // The extension test is case-sensitive (".JSONL" is dropped). The accept filter sees only the
    // file name.
    if (it->path().extension() != ".jsonl" || (accept != nullptr && !accept(name))) continue;
    std::vector<std::string> parts;
    for (const auto& part : fs::relative(it->path(), root)) parts.push_back(part.string());
    found.push_back(parts);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (const auto& parts : found) {
    std::string p = root;
    // Components are joined back onto root exactly as it was given, so the paths compare equal to
    // the ones the discoveries report.
    for (const auto& part : parts) p += "/" + part;
    paths.push_back(p);
  }
  return paths;
}

// Lines that do not decode as records are skipped. fn returns false to stop reading the file.
template <class Fn>
void eachRecord(const std::string& path, Fn fn) {
  json::Parser parser;
  json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    auto record = parser.record(line);
    return record ? fn(line, *record) : true;
  });
}

// Each line is tried in turn: first the raw text is scanned for a working directory, then the
// decoded record's payload.cwd, then its top-level cwd, then the text of its content member. The
// first line that yields a non-empty directory ends the read.
std::string plainCodexCwd(const std::string& path) {
  std::string cwd;
  json::Parser parser;
  json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    cwd = extractCwdFromText(line);
    if (!cwd.empty()) return false;
    auto record = parser.record(line);
    if (!record) return true;
    cwd = record->obj("payload").str("cwd");
    if (cwd.empty()) cwd = record->str("cwd");
    if (cwd.empty()) cwd = extractCwdFromText(json::textFromContent(record->get("content")));
    return cwd.empty();
  });
  return cwd;
}

// The first record with a non-empty cwd string wins.
std::string plainClaudeCwd(const std::string& path) {
  std::string cwd;
  eachRecord(path, [&](std::string_view, const json::Record& r) {
    cwd = r.str("cwd");
    return cwd.empty();
  });
  return cwd;
}

// Only records whose type is session may supply the working directory.
std::string plainPiCwd(const std::string& path) {
  std::string cwd;
  eachRecord(path, [&](std::string_view, const json::Record& r) {
    if (r.is("type", "session")) cwd = r.str("cwd");
    return cwd.empty();
  });
  return cwd;
}

// The id must equal the whole top-level id or payload.id, so a prefix of an id never matches.
// Reading stops at the first match.
bool plainHasID(const std::string& path, std::string_view id) {
  bool found = false;
  eachRecord(path, [&](std::string_view, const json::Record& r) {
    found = r.is("id", id) || r.obj("payload").is("id", id);
    return !found;
  });
  return found;
}

// This is the reference discovery. match is a plain substring test on the full path. stat follows
// links, so dangling links drop out and a link carries its target's time. An empty directory
// becomes "Unknown". The stable sort puts newest first, and equal times keep walk order. A limit
// of 0 or less means no cap.
std::vector<LogFile> plainDiscovery(std::vector<std::string> paths, long limit,
                                    std::string_view match,
                                    const std::function<std::string(const std::string&)>& dirOf) {
  std::vector<LogFile> logs;
  for (const std::string& p : paths) {
    struct stat st {};
    if (!match.empty() && p.find(match) == std::string::npos) continue;
    if (stat(p.c_str(), &st) != 0) continue;
    std::string dir = dirOf(p);
    logs.push_back({p, std::string(text::baseName(p)), dir.empty() ? "Unknown" : dir,
                    testing::at(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), previewLine(p, 140)});
  }
  std::stable_sort(logs.begin(), logs.end(),
                   [](const LogFile& a, const LogFile& b) { return a.ModTime > b.ModTime; });
  if (limit > 0 && logs.size() > static_cast<size_t>(limit)) logs.resize(static_cast<size_t>(limit));
  return logs;
}

void expectSameLogs(const Result<std::vector<LogFile>>& got, const std::vector<LogFile>& want,
                    std::string_view what) {
  // The sizes are asserted before indexing, so a length mismatch stops here instead of reading
  // past either list. Fields are then compared one by one, so a failure names the entry.
  ASSERT_TRUE(got.has_value()) << what;
  ASSERT_EQ(got->size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const LogFile& g = (*got)[i];
    const LogFile& w = want[i];
    EXPECT_EQ(g.Path, w.Path) << what << " #" << i;
    EXPECT_EQ(g.Name, w.Name) << what << " #" << i;
    EXPECT_EQ(g.Dir, w.Dir) << what << " " << w.Path;
    EXPECT_EQ(g.ModTime, w.ModTime) << what << " " << w.Path;
    EXPECT_EQ(g.Preview, w.Preview) << what << " " << w.Path;
  }
}

// ---- The corpus ---------------------------------------------------------------------------

// One corpus for the whole suite: generating it is the slow part.
class GeneratedCorpus : public ::testing::Test {
 protected:
  // The corpus is generated once for the whole suite by running the generator script from the
  // source tree, preferring /usr/bin/python3 and otherwise using python3 from PATH. A failing run
  // is only recorded here and then fails each test in SetUp.
  static void SetUpTestSuite() {
    corpus_ = new murmex::testing::TempDir();
    const std::string script = std::string(MURMEX_SOURCE_DIR) + "/bench/gen_corpus.py";
    const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " " + script + " --home " +
                                corpus_->str() + " --codex 40 --claude 30 --pi 15 --seed 5" +
                                " --scale 0.05 --big-lines --jobs 1 --force --quiet";
    generated_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete corpus_;
    corpus_ = nullptr;
  }
  // HOME is pointed at the corpus so the discoveries and lookups search it. TearDown restores the
  // previous value, or unsets HOME if there was none.
  void SetUp() override {
    ASSERT_TRUE(generated_) << "the corpus generator failed";
    if (const char* old = std::getenv("HOME")) savedHome_ = old;
    setenv("HOME", corpus_->str().c_str(), 1);
  }
  void TearDown() override {
    if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
    else unsetenv("HOME");
  }

  static std::string path(std::string_view rel) { return corpus_->str() + "/" + std::string(rel); }
  static void write(std::string_view rel, std::string_view content) { corpus_->write(rel, content); }

 private:
  // The suite owns this pointer. It is created in SetUpTestSuite and deleted in TearDownTestSuite.
  static inline murmex::testing::TempDir* corpus_ = nullptr;
  static inline bool generated_ = false;
  std::optional<std::string> savedHome_;
};

// The test is case-sensitive, matching the discovery tests where Agent-1.jsonl and
// my-agent-1.jsonl are kept.
bool notAgentLog(std::string_view name) { return !name.starts_with("agent-"); }

TEST_F(GeneratedCorpus, DiscoveriesMatchAPlainReading) {
  const std::string codexRoot = path(".codex/sessions");
  std::vector<std::string> codexPaths = plainWalk(codexRoot, "index");
  ASSERT_GT(codexPaths.size(), 20u);
  // An index naming some logs by absolute path and some by file name only.
  std::string indexLines;
  // Every fourth log is indexed under the directory /indexed/<i>. Those whose i is a multiple of 8
  // are named by absolute path, and the rest by base name only, so both index maps get used.
  for (size_t i = 0; i < codexPaths.size(); i += 4) {
    const std::string named = i % 8 == 0 ? codexPaths[i] : std::string(text::baseName(codexPaths[i]));
    indexLines += R"({"record_type":"dir_index","session_file":")" + named +
                  R"(","cwd":"/indexed/)" + std::to_string(i) + "\"}\n";
  }
  write(".codex/sessions/index/by-dir/test.jsonl", indexLines);
  // The index is loaded after the extra file is written, so it includes these records.
  const auto index = loadCwdIndex();
  ASSERT_TRUE(index.has_value());
  // The history file sits outside the sessions tree but is listed with the Codex logs. It goes
  // last in walk order.
  codexPaths.push_back(path(".codex/history.jsonl"));

  // The reference resolves a directory by full path in the index first, then by base name, and
  // only then by reading the log itself.
  const auto codexDir = [&](const std::string& p) {
    if (auto it = index->byPath.find(p); it != index->byPath.end()) return it->second;
    if (auto it = index->byBase.find(std::string(text::baseName(p))); it != index->byBase.end()) {
      return it->second;
    }
    return plainCodexCwd(p);
  };
  const std::vector<std::string> claudePaths =
      plainWalk(path(".claude/projects"), "subagents", notAgentLog);
  const std::vector<std::string> piPaths = plainWalk(path(".pi/agent/sessions"), "");

  // A limit of 0 means no cap and 7 cuts the list. The match values cover no filter, a character
  // common in paths, and a year.
  for (long limit : {0L, 7L}) {
    for (std::string_view match : {"", "-", "2026"}) {
      const std::string what = "limit " + std::to_string(limit) + " match " + std::string(match);
      expectSameLogs(findCodexLogs(limit, match), plainDiscovery(codexPaths, limit, match, codexDir),
                     "codex " + what);
      expectSameLogs(findClaudeLogs(limit, match),
                     plainDiscovery(claudePaths, limit, match, plainClaudeCwd), "claude " + what);
      expectSameLogs(findPiLogs(limit, match), plainDiscovery(piPaths, limit, match, plainPiCwd),
                     "pi " + what);
    }
  }
}

TEST_F(GeneratedCorpus, LookupMatchesAPlainSearch) {
  const std::string root = path(".codex/sessions");
  const std::vector<std::string> paths = plainWalk(root, "index");
  // Ids from the manifest, one that no log carries, and one that is only part of an id.
  std::vector<std::string> ids;
  std::ifstream manifest(path("corpus-manifest.jsonl"));
  json::Parser parser;
  for (std::string line; std::getline(manifest, line);) {
    auto record = parser.record(line);
    if (record && record->is("agent", "codex") && !record->str("session_id").empty()) {
      ids.emplace_back(record->str("session_id"));
    }
  }
  ASSERT_GT(ids.size(), 10u);
  // At least 10 ids were found, so keeping the first five is safe.
  ids.resize(5);
  ids.push_back("00000000-0000-0000-0000-000000000000");
  // An 8-character prefix of a real id must find nothing, since ids are compared whole.
  ids.push_back(ids.front().substr(0, 8));

  for (const std::string& id : ids) {
    std::string want;
    std::chrono::system_clock::time_point wantTime{};
    for (const std::string& p : paths) {
      struct stat st {};
      // lstat gives the time of the entry itself. Among the files holding the id, the newest wins.
      // On a tie the strict > keeps the earlier path in walk order.
      if (!plainHasID(p, id) || lstat(p.c_str(), &st) != 0) continue;
      const auto t = testing::at(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      if (want.empty() || t > wantTime) want = p, wantTime = t;
    }
    auto got = findCodexLogBySessionID(id);
    // When no file carries the id, the lookup must return nothing rather than a guess.
    if (want.empty()) {
      EXPECT_FALSE(got.has_value()) << id;
    } else {
      EXPECT_EQ(got.value_or("(none)"), want) << id;
    }
  }
}

}  // namespace
}  // namespace murmex::sessions
