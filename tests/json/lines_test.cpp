/*
 * Checks forEachLine, which reads a file and hands each trimmed, non-blank line to a callback,
 * then reports through LineEnd why it stopped: end of file, a line too long, the callback asking
 * to stop, or an open or read failure. The scan helper writes content to a temporary file and
 * collects every delivered line together with that ending. The last test also feeds each line
 * straight into Parser::recordPadded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/lines.hpp"
#include "json/record.hpp"
#include "temp_dir.hpp"

using murmex::json::forEachLine;
using murmex::json::LineEnd;
using murmex::testing::TempDir;

namespace {

// The lines delivered, in order, and how the read ended.
struct Scan {
  std::vector<std::string> lines;
  LineEnd end;
};

// The callback always returns true, so reading continues until the file or the limit ends it.
Scan scan(const std::string& content, size_t limit = murmex::json::kLineLimit) {
  TempDir dir;
  auto path = dir.write("f.jsonl", content);
  Scan s;
  s.end = forEachLine(path.string(), limit, [&](std::string_view line) {
    s.lines.emplace_back(line);
    return true;
  });
  return s;
}

}  // namespace

TEST(LineReader, SplitsTrimsAndSkipsBlankLines) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},                      // CR before LF dropped, last line without LF counts
      {"  \t\n\n x \n", {"x"}},                    // blank lines skipped, lines trimmed
      {"\xC2\xA0y\xE3\x80\x80\n", {"y"}},          // Unicode white space (NBSP, ideographic space)
      {"a\r\r\n", {"a"}},                          // the trim takes the remaining CR
      {"\xFFz\n", {"\xFFz"}},                      // invalid bytes are not white space
  };
  for (const auto& c : cases) {
    auto s = scan(c.content);
    EXPECT_EQ(s.lines, c.lines) << c.content;
    EXPECT_EQ(s.end, LineEnd::EndOfFile);
  }
}

// With limit 1u << 20 = 1,048,576, a line of 1,048,575 bytes is delivered, but a line of exactly
// 1,048,576 bytes ends the read as TooLong; only "x" before it arrives, and "y" after it never
// does.
TEST(LineReader, LineReachingTheLimitEndsTheFile) {
  const size_t limit = 1u << 20;
  std::string fits(limit - 1, 'a');
  auto ok = scan("x\n" + fits + "\ny\n", limit);
  EXPECT_EQ(ok.end, LineEnd::EndOfFile);
  ASSERT_EQ(ok.lines.size(), 3u);
  EXPECT_EQ(ok.lines[1].size(), limit - 1);

  auto tooLong = scan("x\n" + std::string(limit, 'a') + "\ny\n", limit);
  EXPECT_EQ(tooLong.end, LineEnd::TooLong);
  EXPECT_EQ(tooLong.lines, std::vector<std::string>{"x"});

  // A carriage return counts towards the length; a final line without LF too.
  EXPECT_EQ(scan(std::string(limit - 1, 'a') + "\r\n", limit).end, LineEnd::TooLong);
  EXPECT_EQ(scan(std::string(limit, 'a'), limit).end, LineEnd::TooLong);
  // Under the default kLineLimit, a line of 3u << 20 = 3,145,728 bytes is expected to be TooLong.
  EXPECT_EQ(scan(std::string(3u << 20, 'a') + "\n").end, LineEnd::TooLong);
}

TEST(LineReader, StopsWhenAskedAndReportsMissingFiles) {
  TempDir dir;
  auto path = dir.write("f", "a\nb\nc\n");
  int seen = 0;
  // The callback returns ++seen < 2, which is true on the first call (seen 1) and false on the
  // second (seen 2), so "c" is never delivered and the result is Stopped.
  EXPECT_EQ(forEachLine(path.string(), 100, [&](std::string_view) { return ++seen < 2; }), LineEnd::Stopped);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(forEachLine((dir.path() / "missing").string(), 100, [](std::string_view) { return true; }),
            LineEnd::OpenFailed);
  // A directory opens but cannot be read as a file, which gives ReadError rather than OpenFailed.
  EXPECT_EQ(forEachLine(dir.str(), 100, [](std::string_view) { return true; }), LineEnd::ReadError);
}

TEST(LineReader, LinesParseInPlace) {
  // Many lines across buffer refills; each parses without a copy.
  std::string content;
  // Padding of i % 97 bytes varies the line lengths, so lines straddle buffer refills at many
  // different offsets.
  for (int i = 0; i < 20000; ++i) content += "{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(i % 97, 'x') + "\"}\n";
  TempDir dir;
  auto path = dir.write("f.jsonl", content);
  murmex::json::Parser parser;
  int64_t sum = 0;
  forEachLine(path.string(), murmex::json::kLineLimit, [&](std::string_view line) {
    auto rec = parser.recordPadded(line);
    EXPECT_TRUE(rec.has_value());
    int64_t n = 0;
    if (rec && rec->get("n")->get_int64().get(n) == simdjson::SUCCESS) sum += n;
    return true;
  });
  // Every n must be read once: 0 + 1 + … + 19999 = 20000 × 19999 / 2 = 199,990,000.
  EXPECT_EQ(sum, int64_t{20000} * 19999 / 2);
}
