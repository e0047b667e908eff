// The per-file readers: preview line, working directories, session id.
#include <gtest/gtest.h>

#include <string>

#include "home_fixture.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"
#include "sessions/scan.hpp"

namespace murmex::sessions {
namespace {

using Readers = testing::HomeFixture;

// One table row: a label printed on failure, the file content to write, and the expected reader
// result.
struct Case {
  std::string_view name;
  std::string content;
  std::string want;
};

// The cases fix these rules: whitespace at either end, including U+3000 and U+00A0, is trimmed; a
// line over 140 bytes becomes its first 137 bytes plus "...", even when that splits a UTF-8
// character; a first line of 1 MiB or more gives an empty preview instead of falling through to
// the next line.
TEST_F(Readers, PreviewLineIsTheFirstNonBlankLineCutTo140Bytes) {
  const std::string line140(140, 'x');
  const std::string oneMiB(1u << 20, 'y');
  const Case cases[] = {
      {"blank lines first", "\n  \t \r\n  {\"a\":1}  \nsecond\n", "{\"a\":1}"},
      {"exactly 140", line140 + "\n", line140},
      {"141 bytes", line140 + "z", std::string(137, 'x') + "..."},
      {"cut inside a character", std::string(136, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9",
       std::string(136, 'x') + "\xc3..."},
      {"unicode spaces trimmed", "\xe3\x80\x80 hi \xc2\xa0\n", "hi"},
      {"last line without newline", "\n\nlast", "last"},
      {"first line of 1 MiB", oneMiB + "\nnext\n", ""},
      {"first line just under 1 MiB", oneMiB.substr(1) + "\nnext", std::string(137, 'y') + "..."},
      {"empty file", "", ""},
      {"only blanks", " \n\t\n\r\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewLine(write("p.jsonl", c.content), 140), c.want) << c.name;
  }
  // A file that cannot be opened previews as empty.
  EXPECT_EQ(previewLine(path("missing.jsonl"), 140), "");
}

// The cwd comes from the first "<cwd>" that has a "</cwd>" after it, trimmed; tags are
// case-sensitive, and an unclosed or empty pair gives "".
TEST(ExtractCwdFromText, TakesTheFirstMarkupPair) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a <cwd>  /home/ana/p  </cwd> b", "/home/ana/p"},
      {"<cwd>/one</cwd><cwd>/two</cwd>", "/one"},
      {"</cwd> x <cwd>/late", ""},
      {"</cwd> x <cwd>/late</cwd>", "/late"},
      {"<cwd></cwd>", ""},
      {"<CWD>/x</CWD>", ""},
      {"no markup", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(extractCwdFromText(in), want) << in;
}

TEST_F(Readers, CodexWorkingDirectoryFromLines) {
  const Case cases[] = {
      {"payload before top level",
       R"({"type":"session_meta","cwd":"/top","payload":{"id":"s","cwd":"/payload"}})", "/payload"},
      {"top level when payload has none", R"({"payload":{"cwd":""},"cwd":"/top"})", "/top"},
      {"markup in any string, padded, escapes kept",
       R"({"x":{"deep":"<cwd> /a\\b </cwd>"}})", "/a\\\\b"},
      {"markup wins over payload", R"({"payload":{"cwd":"/p"},"t":"<cwd>/m</cwd>"})", "/m"},
      {"escaped markup in content array",
       "{\"type\":\"message\",\"content\":[{\"type\":\"input_text\",\"text\":"
       "\"\\u003ccwd\\u003e/esc\\u003c/cwd\\u003e\"},7]}",
       "/esc"},
      {"escaped markup outside content is not seen",
       R"({"other":"\u003ccwd\u003e/esc\u003c/cwd\u003e"})", ""},
      {"escaped key", R"({"\u0063wd":"/escaped-key"})", "/escaped-key"},
      {"number cwd passed over, later line counts",
       "{\"cwd\":5,\"payload\":{\"cwd\":true}}\n{\"cwd\":\"/second\"}", "/second"},
      {"bad lines skipped", "not json <cwd\n[1]\n{\"cwd\":\"/x\"} trailing\nnull\n{\"cwd\":\"/ok\"}",
       "/ok"},
      {"reversed markup then nothing", "{\"t\":\"</cwd><cwd>/x\"}", ""},
      {"nothing", "{\"type\":\"turn\"}\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractCwdFromLog(write("c.jsonl", c.content)), c.want) << c.name;
  }
  EXPECT_EQ(extractCwdFromLog(path("missing.jsonl")), "");
}

// Claude logs yield the first non-empty string cwd on any record, the last one when a key repeats;
// Pi logs look only at records whose type is exactly "session" and answer "Unknown" rather than ""
// when none qualifies.
TEST_F(Readers, ClaudeAndPiWorkingDirectories) {
  const Case claude[] = {
      {"fifth record", R"({"type":"summary"}
{"a":1}
{"cwd":""}
{"cwd":7}
{"type":"user","cwd":"/proj"}
{"cwd":"/later"})",
       "/proj"},
      {"only empty or non-string", "{\"cwd\":\"\"}\n{\"cwd\":null}\n{\"cwd\":[]}", ""},
      {"last of repeated keys", R"({"cwd":"/first","cwd":"/last"})", "/last"},
  };
  for (const Case& c : claude) {
    EXPECT_EQ(extractClaudeCwdFromLog(write("c.jsonl", c.content)), c.want) << c.name;
  }
  const Case pi[] = {
      {"session header", R"({"type":"session","cwd":"/pi"})", "/pi"},
      {"other types and bad cwd passed over", R"({"type":"message","cwd":"/no"}
{"type":"Session","cwd":"/no"}
{"type":"session","cwd":""}
{"type":"session","cwd":3}
{"type":"session","cwd":"/yes"})",
       "/yes"},
      {"none", R"({"type":"message"})", "Unknown"},
  };
  for (const Case& c : pi) {
    EXPECT_EQ(piWorkingDirForLog(write("p.jsonl", c.content)), c.want) << c.name;
  }
  EXPECT_EQ(piWorkingDirForLog(path("missing.jsonl")), "Unknown");
  EXPECT_EQ(extractClaudeCwdFromLog(path("missing.jsonl")), "");
}

TEST_F(Readers, HasSessionIDMatchesWholeStringsAtTheTwoPlaces) {
  const std::string id = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  const struct {
    std::string_view name;
    std::string content;
    bool want;
  } cases[] = {
      {"top level", R"({"id":")" + id + R"("})", true},
      {"payload in third record",
       "{\"a\":1}\n{\"b\":\"" + id + "\"}\n{\"payload\":{\"id\":\"" + id + "\"}}", true},
      {"written with escapes", R"({"id":"\u0030199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"})", true},
      {"elsewhere only", R"({"session":{"id":")" + id + R"("},"text":")" + id + R"("})", false},
      {"prefix only", R"({"id":"0199a1b2-c3d4"})", false},
      {"longer stored id", R"({"id":")" + id + R"(x"})", false},
      {"other case", R"({"id":"0199A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B"})", false},
      {"padded stored id", R"({"id":" )" + id + R"( "})", false},
      {"not an object line", R"(["id",")" + id + R"("])", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasSessionID(write("s.jsonl", c.content), id), c.want) << c.name;
  }
  // A numeric id never matches, even when its digits equal the needle.
  EXPECT_TRUE(hasSessionID(write("n.jsonl", R"({"id":12345})"), "x") == false);
  EXPECT_FALSE(hasSessionID(write("n.jsonl", R"({"id":12345})"), "12345"));
  // Quote, backslash and newline escapes are decoded before comparing.
  EXPECT_TRUE(hasSessionID(write("q.jsonl", R"({"id":"a\"b\\c\nd"})"), "a\"b\\c\nd"));
  // A surrogate pair decodes to one four-byte UTF-8 character.
  EXPECT_TRUE(hasSessionID(write("u.jsonl", "{\"id\":\"caf\\u00e9 \\ud83d\\ude00\"}"),
                           "caf\xc3\xa9 \xf0\x9f\x98\x80"));
  // An invalid byte is compared as U+FFFD, whose UTF-8 is EF BF BD.
  EXPECT_TRUE(hasSessionID(write("r.jsonl", "{\"id\":\"bad\xff\"}"), "bad\xef\xbf\xbd"));
  EXPECT_FALSE(hasSessionID(path("missing.jsonl"), id));
}

// The cases show the check leans toward true: a string holding only "é" still counts for "café"
// while "è" does not, escaped keys count, and a line ending inside an escape gives false.
TEST(MayHoldText, IsFalseOnlyWhenNoStringCanContainTheNeedle) {
  using detail::mayHoldText;
  const struct {
    std::string_view line, needle;
    bool want;
  } cases[] = {
      {R"({"cwd":"/x"})", "cwd", true},
      {R"({"type":"text","text":"a\nb"})", "cwd", false},
      {R"({"\u0063wd":1})", "cwd", true},
      {R"({"c\u0077d":1})", "cwd", true},
      {R"({"x":"\u001b[0m"})", "cwd", false},
      {R"({"x":"a\tb"})", "a\tb", true},
      {R"({"x":"a\tb"})", "ab", false},
      {R"({"x":"\ud83d\ude00"})", "\xf0\x9f\x98\x80", true},
      {R"({"x":"\ud83d"})", "\xef\xbf\xbd", true},
      {R"({"x":"\u00e9"})", "caf\xc3\xa9", true},
      {R"({"x":"\u00e8"})", "caf\xc3\xa9", false},
      {"{\"x\":\"\xff\"}", "\xef\xbf\xbd", true},
      {R"({"x":"tail \u00)", "cwd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayHoldText(c.line, c.needle), c.want) << c.line;
}

}  // namespace
}  // namespace murmex::sessions
