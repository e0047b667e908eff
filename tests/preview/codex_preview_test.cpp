/*
 * Checks extractMessageText, which reads the role and text of one parsed record in each record
 * shape, isSystemPrompt, which spots text starting with a known instruction prefix, and
 * transcriptPreview, which reads a log file, drops system prompts and system-role messages, and
 * renders the rest from the first user message on. The file cases cover unreadable files, bad
 * bytes, over-long lines, a last line without a line end and the 300-line cap.
 */
#include "preview/codex_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "log_fixture.hpp"

namespace murmex::preview {
namespace {

using testing::LogFixture;

// Builds a top-level "message" record; the text goes in unescaped, so it must already be valid
// inside a JSON string.
std::string user(std::string_view text) {
  return R"({"type":"message","role":"user","content":")" + std::string(text) + "\"}";
}
std::string assistant(std::string_view text) {
  return R"({"type":"message","role":"assistant","content":")" + std::string(text) + "\"}";
}

struct ExtractCase {
  const char* name;
  std::string record;
  std::string role;
  std::string text;
};

class ExtractMessageText : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractMessageText, ReadsEachRecordShape) {
  const ExtractCase& c = GetParam();
  json::Parser parser;
  // record() parses one log line; the case stops at once if the line gives no record.
  auto record = parser.record(c.record);
  ASSERT_TRUE(record) << c.record;
  MessageText message = extractMessageText(*record);
  EXPECT_EQ(message.text, c.text);
  // The role is only compared when text came out, since cases that yield no text leave the role
  // unspecified.
  if (!c.text.empty()) {
    EXPECT_EQ(message.role, c.role);
  }
}

// Plain records have their content trimmed, and a repeated key takes its last value; only type
// "message" reads content without a role. event_msg keeps the payload message as stored, takes
// role "user" for user_message unless the payload has its own role, and never falls back to
// top-level members. response_item joins message parts with non-empty string text whatever their
// type; a payload object that is not a message falls back to the top-level role and content, while
// a null payload gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ExtractMessageText,
    ::testing::Values(
        ExtractCase{"Message", R"({"type":"message","role":"user","content":" hi "})", "user", "hi"},
        ExtractCase{"MessageWithoutRole", R"({"type":"message","content":"hi"})", "", "hi"},
        ExtractCase{"MessageLastRepeatedKeyCounts",
                    R"({"type":"message","role":"user","content":"a","role":"assistant"})",
                    "assistant", "a"},
        ExtractCase{"EventUserMessageKeepsTextAsStored",
                    R"({"type":"event_msg","payload":{"type":"user_message","message":"  hi\n"}})",
                    "user", "  hi\n"},
        ExtractCase{"EventOtherPayloadHasEmptyRole",
                    R"({"type":"event_msg","payload":{"type":"agent_message","message":"ok"}})", "",
                    "ok"},
        ExtractCase{"EventPayloadRoleWins",
                    R"({"type":"event_msg","payload":{"type":"user_message","role":"bot","message":"x"}})",
                    "bot", "x"},
        ExtractCase{"EventEmptyMessage",
                    R"({"type":"event_msg","role":"user","content":"x","payload":{"type":"user_message","message":""}})",
                    "", ""},
        ExtractCase{"EventPayloadNotObjectHoldsNothing",
                    R"({"type":"event_msg","role":"user","content":"x","payload":"p"})", "", ""},
        ExtractCase{"ResponseItemMessageParts",
                    R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"a"},{"type":"whatever","text":"b"},{"text":7},"s",{"text":""}]}})",
                    "assistant", "a\nb"},
        ExtractCase{"ResponseItemPayloadNullHoldsNothing",
                    R"({"type":"response_item","role":"user","content":"x","payload":null})", "", ""},
        ExtractCase{"ResponseItemOtherPayloadWithoutRole",
                    R"({"type":"response_item","payload":{"type":"function_call","content":"x"}})",
                    "", ""},
        ExtractCase{"ResponseItemOtherPayloadUsesTopLevelRole",
                    R"({"type":"response_item","role":"user","content":"x","payload":{}})", "user",
                    "x"},
        ExtractCase{"ContentObjectText",
                    R"({"role":"user","content":{"type":"input_text","text":" t "}})", "user", "t"},
        ExtractCase{"ContentNumber", R"({"role":"user","content":5})", "", ""},
        ExtractCase{"TypeNotAStringFallsToRole", R"({"type":1,"role":"user","content":"x"})", "user",
                    "x"},
        ExtractCase{"NoRoleNoMessage", R"({"type":"other","content":"x"})", "", ""}),
    testing::CaseName());

// Matching is case-sensitive and anchored at the start after leading white space, Unicode spaces
// included; only a complete prefix counts, so "<environment_contex" and blank text do not match.
TEST(IsSystemPrompt, MatchesOnlyTheKnownPrefixesAtTheStart) {
  EXPECT_TRUE(isSystemPrompt("# AGENTS.md instructions for /x"));
  EXPECT_TRUE(isSystemPrompt("\n\t <environment_context>\n<cwd>/x</cwd>"));
  EXPECT_TRUE(isSystemPrompt("<INSTRUCTIONS>"));
  EXPECT_TRUE(isSystemPrompt("\u3000# General agent guidelines"));
  EXPECT_FALSE(isSystemPrompt(""));
  EXPECT_FALSE(isSystemPrompt("   "));
  EXPECT_FALSE(isSystemPrompt("<instructions>"));
  EXPECT_FALSE(isSystemPrompt("# agents.md instructions"));
  EXPECT_FALSE(isSystemPrompt("see <environment_context>"));
  EXPECT_FALSE(isSystemPrompt("<environment_contex"));
}

struct PreviewCase {
  const char* name;
  std::vector<std::string> log;
  std::string preview;
};

class TranscriptPreview : public ::testing::TestWithParam<PreviewCase> {};

// Each case writes its lines to a fresh log file and compares the whole preview text.
TEST_P(TranscriptPreview, RendersTheLog) {
  LogFixture log(GetParam().log);
  EXPECT_EQ(transcriptPreview(log.path()), GetParam().preview);
}

// The preview begins at the first user message and shows each later message, duplicates included,
// with a blank line between; system prompts and system-role messages are dropped anywhere, even
// from the assistant. Nothing rendered gives "System prompt omitted." when one was dropped, else
// "No user message found.". Lines that are not one JSON object are skipped and a '\r' before the
// line feed is ignored. A white-space-only first user message starts the preview but renders
// nothing, so the result is empty text.
INSTANTIATE_TEST_SUITE_P(
    Logs, TranscriptPreview,
    ::testing::Values(
        PreviewCase{"Empty", {}, "No user message found."},
        PreviewCase{"BlankLinesOnly", {"", "  \t", "\r"}, "No user message found."},
        PreviewCase{"OnlySystemPrompts",
                    {user("  # AGENTS.md instructions for /w"), user("<environment_context>x")},
                    "System prompt omitted."},
        PreviewCase{"AssistantOnly", {assistant("a"), assistant("b")}, "No user message found."},
        PreviewCase{"AssistantAndSystemRole",
                    {assistant("a"), R"({"type":"message","role":"system","content":"s"})"},
                    "System prompt omitted."},
        PreviewCase{"PrefixElsewhereIsShown",
                    {user("<Environment_Context>"), user("see <INSTRUCTIONS>")},
                    "user: <Environment_Context>\n\nuser: see <INSTRUCTIONS>\n"},
        PreviewCase{"BeginsAtFirstUserMessage",
                    {assistant("early"), user("hi"), assistant("hello")},
                    "user: hi\n\nassistant: hello\n"},
        PreviewCase{"SystemNeverShownAfterBegin",
                    {user("hi"), R"({"type":"message","role":"system","content":"s"})",
                     assistant("<INSTRUCTIONS> x"), assistant("ok")},
                    "user: hi\n\nassistant: ok\n"},
        PreviewCase{"EventUserMessage",
                    {R"({"type":"event_msg","payload":{"type":"user_message","message":"  do it\n now "}})",
                     R"({"type":"event_msg","payload":{"type":"agent_message","message":"done"}})"},
                    "user: do it\n   now\n\nmessage: done\n"},
        PreviewCase{"WhiteSpaceFirstUserMessageGivesEmptyText",
                    {R"({"type":"event_msg","payload":{"type":"user_message","message":"  \n "}})",
                     assistant("<INSTRUCTIONS>")},
                    ""},
        PreviewCase{"NotObjectsAreSkipped",
                    {"   ", "{not json", "[1,2]", "\"text\"", R"({"a":1} {"b":2})", "null", "42",
                     user("still read")},
                    "user: still read\n"},
        PreviewCase{"DuplicatesAreShown",
                    {user("same"),
                     R"({"type":"event_msg","payload":{"type":"user_message","message":"same"}})"},
                    "user: same\n\nuser: same\n"},
        PreviewCase{"CrLfLineEnds", {user("a") + "\r", user("b") + "\r"}, "user: a\n\nuser: b\n"}),
    testing::CaseName());

TEST(TranscriptPreviewFile, UnreadableFileGivesEmptyText) {
  murmex::testing::TempDir dir;
  // A missing file gives empty text rather than a placeholder.
  EXPECT_EQ(transcriptPreview(dir.str() + "/missing.jsonl"), "");
}

TEST(TranscriptPreviewFile, BadBytesReadAsReplacementCharacter) {
  LogFixture log(user("bad \xff byte") + "\n" + user("lone \\ud800 half") + "\n");
  EXPECT_EQ(transcriptPreview(log.path()),
            "user: bad \uFFFD byte\n\nuser: lone \uFFFD half\n");
}

TEST(TranscriptPreviewFile, OverLongLineEndsTheReading) {
  LogFixture log({user("before"), testing::overLongLine(), user("after")});
  // Reading stops at the over-long line, so "after" is never reached although its record is valid.
  EXPECT_EQ(transcriptPreview(log.path()), "user: before\n");
}

TEST(TranscriptPreviewFile, LastLineWithoutLineEndCounts) {
  // The second record has no line feed after it and must still be read.
  LogFixture log(user("one") + "\n" + user("two"));
  EXPECT_EQ(transcriptPreview(log.path()), "user: one\n\nuser: two\n");
}

TEST(TranscriptPreviewFile, CutAtThreeHundredLines) {
  // Each message takes two lines: 150 messages fill the cap; the rest are never shown.
  std::vector<std::string> log;
  // Each one-line message adds its line and a blank, so m0 to m149 take exactly 300 lines and m150
  // onward are never shown.
  for (const auto& text : testing::numbered(160)) log.push_back(user(text));
  LogFixture file(log);
  std::string preview = transcriptPreview(file.path());
  EXPECT_TRUE(preview.starts_with("user: m0\n\nuser: m1\n"));
  // The blank closing m149 is the 300th line, so the marker comes after an empty line.
  EXPECT_TRUE(preview.ends_with("user: m149\n\n... (truncated)")) << preview.substr(preview.size() - 40);
  // The 300 lines plus the marker make 301 lines, joined by 300 line feeds.
  EXPECT_EQ(std::count(preview.begin(), preview.end(), '\n'), 300);
}

}  // namespace
}  // namespace murmex::preview
