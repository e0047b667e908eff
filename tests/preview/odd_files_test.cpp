// Files that are not logs at all, or logs cut off mid-record, must give a preview and never
// crash or stop the reading early.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "log_fixture.hpp"
#include "preview/claude_preview.hpp"
#include "preview/codex_preview.hpp"
#include "preview/pi_preview.hpp"

namespace murmex::preview {
namespace {

using testing::LogFixture;

std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

struct OddFile {
  const char* name;
  std::string content;
  // Expected previews: Codex, Claude Code, Pi.
  std::string codex, claude, pi;
};

void PrintTo(const OddFile& c, std::ostream* out) { *out << c.name; }

class OddFiles : public ::testing::TestWithParam<OddFile> {};

TEST_P(OddFiles, GiveAPreviewAndNothingElse) {
  const OddFile& c = GetParam();
  LogFixture log(c.content);
  EXPECT_EQ(transcriptPreview(log.path()), c.codex);
  EXPECT_EQ(claudeTranscriptPreview(log.path()), c.claude);
  EXPECT_EQ(piTranscriptPreview(log.path()), c.pi);
}

const std::string kNone = "No user message found.";

INSTANTIATE_TEST_SUITE_P(
    Files, OddFiles,
    ::testing::Values(
        OddFile{"RandomBytes", randomBytes(256u << 10, 7), kNone, kNone, kNone},
        OddFile{"NulBytesAroundARecord",
                std::string("\0\0\n", 3) +
                    R"({"type":"message","role":"user","content":"hi","message":{"role":"user","content":"hi"}})" +
                    std::string("\n\0", 2),
                "user: hi\n", kNone, "user: hi\n"},
        OddFile{"LastRecordCutOff",
                R"({"type":"user","message":{"role":"user","content":"hi"}})"
                "\n"
                R"({"type":"user","message":{"role":"user","content":"unfinish)",
                kNone, "user: hi\n", kNone},
        OddFile{"LongLineWithoutLineEnd", std::string(3u << 20, 'x'), kNone, kNone, ""},
        OddFile{"LineJustUnderTheLimit",
                R"({"type":"message","role":"user","content":")" + std::string((2u << 20) - 100, 'y') +
                    "\"}\n" + R"({"type":"message","role":"user","content":"next"})",
                "user: " + std::string((2u << 20) - 100, 'y') + "\n\nuser: next\n", kNone, kNone}),
    testing::CaseName());

// A pipe would block the reader until a writer came, and a device may never end: both read as
// files that cannot be opened.
TEST(OddFiles, PipesAndDevicesGiveEmptyText) {
  murmex::testing::TempDir dir;
  std::string fifo = dir.str() + "/pipe.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string device = dir.str() + "/zero.jsonl";
  std::filesystem::create_symlink("/dev/zero", device);
  for (const std::string& path : {fifo, device}) {
    EXPECT_EQ(transcriptPreview(path), "") << path;
    EXPECT_EQ(claudeTranscriptPreview(path), "") << path;
    EXPECT_EQ(piTranscriptPreview(path), "") << path;
  }
}

}  // namespace
}  // namespace murmex::preview
