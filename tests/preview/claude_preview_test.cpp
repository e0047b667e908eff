/*
 * Checks claudeTextFromContent, which pulls text out of a message's content, and
 * claudeTranscriptPreview, which reads a log file line by line and renders the messages from the
 * first user message on. The cases also fix what is returned when nothing is rendered, and how
 * unreadable files, over-long lines, bad bytes and the 300-line cap are handled.
 */
#include "preview/claude_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "log_fixture.hpp"

namespace murmex::preview {
namespace {

using testing::LogFixture;

// A record of `type` whose message has `role` (none when empty) and the JSON `content`.
std::string record(std::string_view type, std::string_view role, std::string_view content) {
  std::string message = "{";
  // The role member is left out when `role` is empty; `content` is pasted in raw, so callers pass
  // JSON such as a quoted string, an array or an object.
  if (!role.empty()) message += R"("role":")" + std::string(role) + "\",";
  message += R"("content":)" + std::string(content) + "}";
  return R"({"type":")" + std::string(type) + R"(","message":)" + message + "}";
}
// The text is quoted but not escaped, so callers write JSON escapes such as "a\\nb" themselves.
std::string user(std::string_view text) { return record("user", "user", "\"" + std::string(text) + "\""); }
std::string assistant(std::string_view text) {
  return record("assistant", "assistant", "\"" + std::string(text) + "\"");
}

TEST(ClaudeTextFromContent, StringsAndTextParts) {
  json::Parser parser;
  auto text = [&](std::string_view value) {
    auto parsed = parser.parse(value);
    // A parse failure is passed on as no value, the same case as a missing content member.
    return claudeTextFromContent(parsed.error() ? std::nullopt : std::optional(parsed.value()));
  };
  EXPECT_EQ(text(R"("  hello  ")"), "hello");
  // Parts are joined with a line feed and only the joined result is trimmed: " a " and "b\n" give
  // "a \nb".
  EXPECT_EQ(text(R"([{"type":"text","text":" a "},{"type":"text","text":"b\n"}])"), "a \nb");
  // Parts that are not objects of type "text" with a non-empty string text are skipped, leaving
  // only "y".
  EXPECT_EQ(text(R"([{"type":"tool_use","text":"x"},{"type":"text","text":""},{"type":"text","text":3},"s",{"type":"text","text":"y"}])"),
            "y");
  EXPECT_EQ(text(R"({"type":"text","text":"obj"})"), "");
  EXPECT_EQ(text("null"), "");
  EXPECT_EQ(text("12"), "");
  EXPECT_EQ(claudeTextFromContent(std::nullopt), "");
}

struct PreviewCase {
  const char* name;
  std::vector<std::string> log;
  std::string preview;
};

class ClaudeTranscriptPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(ClaudeTranscriptPreview, RendersTheLog) {
  LogFixture log(GetParam().log);
  EXPECT_EQ(claudeTranscriptPreview(log.path()), GetParam().preview);
}

// The preview begins at the first user message with text; the role comes from message.role, else
// from the record type; a blank line separates messages; system records and records whose message
// is not an object are skipped. With nothing rendered the first non-empty string summary is
// returned as stored, else a log holding a system record gives "System messages omitted.", else
// "No user message found.".
INSTANTIATE_TEST_SUITE_P(
    Logs, ClaudeTranscriptPreview,
    ::testing::Values(
        PreviewCase{"Empty", {}, "No user message found."},
        PreviewCase{"StringContentTrimmed", {user("  hello  ")}, "user: hello\n"},
        PreviewCase{"TextPartsOnConsecutiveLines",
                    {record("user", "user", R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])")},
                    "user: a\n  b\n"},
        PreviewCase{"OtherPartsDoNotBegin",
                    {record("user", "user", R"([{"type":"tool_result","content":"x"}])"),
                     assistant("not yet"), user("now")},
                    "user: now\n"},
        PreviewCase{"ObjectContentGivesNothing",
                    {record("user", "user", R"({"type":"text","text":"x"})")},
                    "No user message found."},
        PreviewCase{"AssistantAfterFirstUser",
                    {assistant("early"), user("hi"), assistant("hello")},
                    "user: hi\n\nassistant: hello\n"},
        PreviewCase{"RoleFromRecordTypeWhenMissing",
                    {record("user", "", R"("hi")"), record("assistant", "", R"("yo")")},
                    "user: hi\n\nassistant: yo\n"},
        PreviewCase{"MessageRoleWinsOverType",
                    {record("user", "assistant", R"("first")"), user("hi"),
                     record("user", "assistant", R"("later")")},
                    "user: hi\n\nassistant: later\n"},
        PreviewCase{"MessageNotObject",
                    {R"({"type":"user","message":"hi"})", R"({"type":"user"})"},
                    "No user message found."},
        PreviewCase{"SystemRecordsNeverShown",
                    {user("hi"), R"({"type":"system","content":"s","message":{"role":"user","content":"s"}})"},
                    "user: hi\n"},
        PreviewCase{"FirstNonEmptySummaryAsStored",
                    {R"({"type":"summary","summary":""})", R"({"type":"summary","summary":"  Fix it \n"})",
                     R"({"type":"summary","summary":"later"})"},
                    "  Fix it \n"},
        PreviewCase{"SummaryBeatsSystem",
                    {R"({"type":"system"})", R"({"type":"summary","summary":"S"})",
                     record("user", "user", "[]")},
                    "S"},
        PreviewCase{"SystemOnly", {R"({"type":"system"})", assistant("a")}, "System messages omitted."},
        PreviewCase{"TypeNotAString",
                    {R"({"type":["user"],"message":{"role":"user","content":"x"}})", "null"},
                    "No user message found."},
        PreviewCase{"SummaryWithoutStringIgnored", {R"({"type":"summary","summary":5})"},
                    "No user message found."}),
    testing::CaseName());

TEST(ClaudeTranscriptPreviewFile, UnreadableFileGivesEmptyText) {
  murmex::testing::TempDir dir;
  // A missing file gives empty text, not the no-user-message placeholder.
  EXPECT_EQ(claudeTranscriptPreview(dir.str() + "/missing.jsonl"), "");
}

TEST(ClaudeTranscriptPreviewFile, OverLongLineEndsTheReading) {
  // Reading stops at the over-long line, so the valid record after it is never shown.
  LogFixture log({user("before"), testing::overLongLine(), user("after")});
  EXPECT_EQ(claudeTranscriptPreview(log.path()), "user: before\n");
}

TEST(ClaudeTranscriptPreviewFile, BadBytesReadAsReplacementCharacter) {
  LogFixture log({user("a\xc3 b"), user("\\udc00!")});
  EXPECT_EQ(claudeTranscriptPreview(log.path()), "user: a\uFFFD b\n\nuser: \uFFFD!\n");
}

TEST(ClaudeTranscriptPreviewFile, CutAtThreeHundredLines) {
  // 99 messages of three lines each leave 297 lines; the next two-line message fills the cap.
  std::vector<std::string> log;
  // Each "a\\nb" message takes three lines ("user: a", "  b" and the blank), so 99 of them leave
  // 297.
  for (int i = 0; i < 99; ++i) log.push_back(user("a\\nb"));
  // Lines x, y and z bring the list from 297 to exactly 300, so the closing blank is never added
  // and the marker follows "  z".
  log.push_back(assistant("x\\ny\\nz"));
  log.push_back(user("never shown"));
  LogFixture file(log);
  std::string preview = claudeTranscriptPreview(file.path());
  EXPECT_TRUE(preview.ends_with("\nassistant: x\n  y\n  z\n... (truncated)")) << preview;
  // The marker makes 301 lines, and joining puts 300 line feeds between them.
  EXPECT_EQ(std::count(preview.begin(), preview.end(), '\n'), 300);
}

}  // namespace
}  // namespace murmex::preview
