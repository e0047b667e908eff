// The fast paths of discovery and lookup (raw byte searches before any JSON is decoded) give
// the same answers as a plain reading of every line, over random logs and trees built from
// the shapes that trip byte searches: escaped keys, ids inside other strings, repeated keys,
// wrong letter case, nesting, trailing text, broken bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <random>
#include <string>

#include "json/lines.hpp"
#include "json/record.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"
#include "temp_dir.hpp"

namespace murmex {
namespace {

using testing::TempDir;

const std::string kId = "0199-abc";

// Line shapes, with {ID} standing for the id or a near miss.
const char* const kShapes[] = {
    R"({"id":"{ID}"})",
    R"({"payload":{"id":"{ID}"}})",
    R"({"type":"session_meta","payload":{"id":"{ID}","cwd":"/w/{ID}"}})",
    R"({"id":"{ID}","id":"other"})",
    R"({"id":"other","id":"{ID}"})",
    R"({"ID":"{ID}"})",
    R"({"\u0069d":"{ID}"})",
    R"({"id":"\u0030199-abc"})",
    R"({"text":"\"id\":\"{ID}\""})",
    R"({"payload":{"inner":{"id":"{ID}"}}})",
    R"({"payload":{"id":"{ID}"},"payload":{}})",
    R"({"payload":"{ID}","id":5})",
    R"({"id":["{ID}"]})",
    R"({"id":"{ID}"} trailing)",
    R"({"id":"{ID}")",
    R"([{"id":"{ID}"}])",
    "{\"id\":\"{ID}\",\"t\":\"\xff\"}",
    R"({"id":"{ID}","t":"\ud800"})",
    R"({"cwd":"","x":1})",
    R"({"cwd":"/c/{ID}"})",
    R"({"cwd":5})",
    R"(null)",
    "   ",
    "\t{\"id\":\"{ID}\"}\r",
    R"({"payload":{"id":"{ID}","id":"x"}})",
};
const char* const kIds[] = {"0199-abc", "0199-ABC", "0199-abc ", " 0199-abc", "0199-ab", "0199-abcd"};

std::string randomLog(std::mt19937& random) {
  std::string log;
  int lines = static_cast<int>(random() % 5);
  for (int i = 0; i < lines; ++i) {
    std::string line = kShapes[random() % std::size(kShapes)];
    for (size_t at; (at = line.find("{ID}")) != std::string::npos;)
      line.replace(at, 4, kIds[random() % std::size(kIds)]);
    log += line + (random() % 8 ? "\n" : "\r\n");
  }
  return log;
}

// The plain readings each reader is defined by, line by line with the record parser.
bool plainHasId(const std::string& path, std::string_view id) {
  json::Parser parser;
  bool found = false;
  json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    auto record = parser.record(line);
    if (record && (record->is("id", id) || record->obj("payload").is("id", id))) found = true;
    return !found;
  });
  return found;
}

std::string plainClaudeCwd(const std::string& path) {
  json::Parser parser;
  std::string cwd;
  json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    auto record = parser.record(line);
    if (record) cwd = std::string(record->str("cwd"));
    return cwd.empty();
  });
  return cwd;
}

std::string plainPreviewLine(const std::string& path) {
  std::string first;
  json::forEachLine(path, json::kPreviewLineLimit, [&](std::string_view line) {
    first = line.size() <= 140 ? std::string(line) : std::string(line.substr(0, 137)) + "...";
    return false;
  });
  return first;
}

TEST(FastPaths, ReadersAgreeWithAPlainReadingOfEveryLine) {
  std::mt19937 random(20251217);
  TempDir dir;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string log = randomLog(random);
    std::string path = dir.write("log.jsonl", log).string();
    ASSERT_EQ(sessions::hasSessionID(path, kId), plainHasId(path, kId)) << log;
    ASSERT_EQ(sessions::extractClaudeCwdFromLog(path), plainClaudeCwd(path)) << log;
    ASSERT_EQ(sessions::previewLine(path, 140), plainPreviewLine(path)) << log;
  }
}

// Lookup over random trees: the newest carrier of the id by the entry's own time, ties to the
// first in byte-wise path order; the index directory never counts.
TEST(FastPaths, LookupAgreesWithAPlainSearchOverRandomTrees) {
  std::mt19937 random(7);
  const char* const dirs[] = {"2025/01/01", "2025/01/02", "2025/1", "index", "index/by-dir", "a b"};
  for (int trial = 0; trial < 60; ++trial) {
    TempDir home;
    std::string expected;
    time_t newest = 0;
    std::vector<std::pair<std::string, time_t>> files;
    int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      std::string rel = std::string(dirs[random() % std::size(dirs)]) + "/f" + std::to_string(random() % 5) + ".jsonl";
      auto path = home.write(".codex/sessions/" + rel, randomLog(random));
      time_t when = 1700000000 + static_cast<time_t>(random() % 3);
      timespec times[2] = {{when, 0}, {when, 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // The plain search: every .jsonl outside "index", in byte-wise path order.
    std::vector<std::string> paths;
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.path() / ".codex/sessions"))
      if (entry.is_regular_file() && entry.path().string().find("/index/") == std::string::npos)
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      struct stat st {};
      ::lstat(path.c_str(), &st);
      if (plainHasId(path, kId) && (expected.empty() || st.st_mtime > newest)) {
        expected = path;
        newest = st.st_mtime;
      }
    }

    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.str().c_str(), 1);
    auto found = sessions::findCodexLogBySessionID(kId);
    ::setenv("HOME", oldHome.c_str(), 1);
    if (expected.empty()) {
      ASSERT_FALSE(found.has_value()) << *found;
      EXPECT_EQ(found.error().message, "no codex session found for id " + kId);
    } else {
      ASSERT_TRUE(found.has_value()) << found.error().message << " expected " << expected;
      EXPECT_EQ(*found, expected);
    }
  }
}

}  // namespace
}  // namespace murmex
