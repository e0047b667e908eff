/*
 * Checks the preview of logs whose entries link to a parent by id, where only one branch is shown.
 * readPiEntries turns each line into a compact PiEntry and reports read errors, activePiEntries
 * picks the entries on the branch ending at the last entry with an id, and piTranscriptPreview
 * renders that branch's user and assistant messages. User text shows image parts as "[image]"
 * while assistant text leaves them out. Unlike transcriptPreview and claudeTranscriptPreview, an
 * over-long line or failed read leaves the whole preview empty.
 */
#include "preview/pi_preview.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log_fixture.hpp"

namespace murmex::preview {
namespace {

using ::testing::ElementsAre;
using testing::LogFixture;

// A "message" entry; empty id or parent leave the member out.
std::string message(std::string_view id, std::string_view parent, std::string_view role,
                    std::string_view content) {
  // Members are added only when given, so an empty id or parent gives an entry without that
  // member; `content` is pasted in as raw JSON.
  std::string out = R"({"type":"message")";
  if (!id.empty()) out += R"(,"id":")" + std::string(id) + "\"";
  if (!parent.empty()) out += R"(,"parentId":")" + std::string(parent) + "\"";
  out += R"(,"message":{"role":")" + std::string(role) + R"(","content":)" + std::string(content) + "}}";
  return out;
}
std::string text(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The branched tree A -> B -> {C, D -> E}.
std::vector<std::string> branchedTree() {
  // C and D share parent B and E, the last entry, is the leaf, so the branch is A, B, D, E and C
  // is left out.
  return {message("A", "", "user", text("a")), message("B", "A", "assistant", text("b")),
          message("C", "B", "user", text("c")), message("D", "B", "user", text("d")),
          message("E", "D", "assistant", text("e"))};
}
// The branch's messages in file order, with a blank line between them.
const char* const kBranchPreview = "user: a\n\nassistant: b\n\nuser: d\n\nassistant: e\n";

std::vector<std::string> with(std::vector<std::string> lines, std::initializer_list<std::string> more,
                              bool atFront = false) {
  // `lines` is taken by value, so each call changes only its own copy; atFront puts the new lines
  // before the existing ones.
  lines.insert(atFront ? lines.begin() : lines.end(), more);
  return lines;
}

TEST(PiContentText, UserAndAssistantParts) {
  json::Parser parser;
  auto element = [&](std::string_view value) { return std::optional(parser.parse(value).value()); };
  const char* mixed = R"([{"type":"text","text":"look"},{"type":"image","data":"AAA"},{"type":"thinking","text":"t"}])";
  // Text and image parts are joined with a line feed and the thinking part is skipped; the
  // assistant reading leaves the image out as well.
  EXPECT_EQ(piTextFromContent(element(mixed)), "look\n[image]");
  EXPECT_EQ(piAssistantText(element(mixed)), "look");
  EXPECT_EQ(piTextFromContent(element(R"([{"type":"image"}])")), "[image]");
  EXPECT_EQ(piAssistantText(element(R"([{"type":"image"}])")), "");
  // Content that is a single object rather than an array gives no text.
  EXPECT_EQ(piTextFromContent(element(R"({"type":"image"})")), "");
  EXPECT_EQ(piTextFromContent(element(R"({"type":"text","text":"x"})")), "");
  // String content is trimmed, the no-break space included.
  EXPECT_EQ(piTextFromContent(element(R"(" \u00a0hi\t")")), "hi");
  EXPECT_EQ(piAssistantText(element(R"(" hi ")")), "hi");
  // Parts are joined before trimming, so the inner spaces of " a " and " b " survive.
  EXPECT_EQ(piTextFromContent(element(R"([{"type":"text","text":" a "},{"type":"text","text":" b "}])")),
            "a \n b");
  EXPECT_EQ(piTextFromContent(std::nullopt), "");
  EXPECT_EQ(piAssistantText(element("true")), "");
}

TEST(PiEntries, CompactEntriesKeepWhatThePreviewNeeds) {
  LogFixture log({R"({"type":"session","id":"S","cwd":"/w"})",
                  R"({"type":"session_info","id":"I","parentId":"S","name":" My run "})",
                  message("M", "I", "user", text(" hi ")), message("N", "M", "toolResult", text("out")),
                  R"({"type":"message","id":7,"parentId":"M","message":"x"})", "null", "[1]",
                  R"({"type":"model_change","id":"X","id":"Y","parentId":""})"});
  PiEntries read = readPiEntries(log.path());
  ASSERT_FALSE(read.error);
  // The session_info name is kept as stored while message text is trimmed; a toolResult role gives
  // Other and no text; a non-string id reads as empty and a non-object message as Other; "null"
  // and "[1]" still give a default entry each; a repeated id takes its last value and an empty
  // parentId stays empty.
  EXPECT_THAT(read.entries,
              ElementsAre(PiEntry{"S", "", PiEntryType::Session, PiRole::Other, ""},
                          PiEntry{"I", "S", PiEntryType::SessionInfo, PiRole::Other, " My run "},
                          PiEntry{"M", "I", PiEntryType::Message, PiRole::User, "hi"},
                          PiEntry{"N", "M", PiEntryType::Message, PiRole::Other, ""},
                          PiEntry{"", "M", PiEntryType::Message, PiRole::Other, ""},
                          PiEntry{}, PiEntry{"Y", "", PiEntryType::Other, PiRole::Other, ""}));
}

TEST(PiEntries, ReadingErrorsAreReported) {
  murmex::testing::TempDir dir;
  // A file that cannot be opened sets error and gives no entries.
  PiEntries missing = readPiEntries(dir.str() + "/missing.jsonl");
  EXPECT_TRUE(missing.error);
  EXPECT_TRUE(missing.entries.empty());

  LogFixture log({message("A", "", "user", text("a")), testing::overLongLine(),
                  message("B", "A", "user", text("b"))});
  // Reading stops at the over-long line: error is set and only the entry before it is kept.
  PiEntries cut = readPiEntries(log.path());
  EXPECT_TRUE(cut.error);
  ASSERT_EQ(cut.entries.size(), 1u);
  EXPECT_EQ(cut.entries[0].id, "A");
}

std::vector<std::string> activeIds(const std::vector<std::string>& log) {
  LogFixture file(log);
  std::vector<std::string> ids;
  // Entries without an id print as "-" so their place in the selection can still be checked.
  for (const PiEntry& entry : activePiEntries(readPiEntries(file.path()).entries))
    ids.push_back(entry.id.empty() ? "-" : entry.id);
  return ids;
}

// From leaf E the walk follows parent ids to D, B and A, and the selected entries come out in file
// order.
TEST(ActivePiEntries, FollowsTheBranchOfTheLastEntryWithAnId) {
  EXPECT_THAT(activeIds(branchedTree()), ElementsAre("A", "B", "D", "E"));
  // Session headers are kept on every branch, with or without an id.
  EXPECT_THAT(activeIds(with(branchedTree(), {R"({"type":"session"})", R"({"type":"session","id":"H"})"}, true)),
              ElementsAre("-", "H", "A", "B", "D", "E"));
  // Entries without an id take no part once any entry has one; the leaf is the last with an id.
  EXPECT_THAT(activeIds(with(branchedTree(), {message("", "E", "user", text("late"))})),
              ElementsAre("A", "B", "D", "E"));
  // Without any id, everything counts.
  EXPECT_THAT(activeIds({message("", "", "user", text("1")), message("", "x", "user", text("2"))}),
              ElementsAre("-", "-"));
  // A parent that no entry carries ends the branch at the leaf.
  EXPECT_THAT(activeIds(with(branchedTree(), {message("F", "nowhere", "user", text("f"))})),
              ElementsAre("F"));
}

// From leaf C the walk reaches the later B, whose parent X is a root; selection goes by id, so the
// earlier B comes out too, in file order, while A does not. In the loop the walk from C visits B
// and A and stops on reaching C again, leaving out Z; an entry naming itself stops at once.
TEST(ActivePiEntries, SharedIdsAndLoopsEndTheWalk) {
  // The later entry of a shared id is the one walked through; both are selected.
  EXPECT_THAT(activeIds({message("A", "", "user", text("a")), message("B", "A", "user", text("b1")),
                         message("X", "", "user", text("x")), message("B", "X", "user", text("b2")),
                         message("C", "B", "user", text("c"))}),
              ElementsAre("B", "X", "B", "C"));
  // A loop of parent links: C -> B -> A -> C.
  EXPECT_THAT(activeIds({message("A", "C", "user", text("a")), message("B", "A", "user", text("b")),
                         message("Z", "", "user", text("z")), message("C", "B", "user", text("c"))}),
              ElementsAre("A", "B", "C"));
  // An entry that names itself as its parent.
  EXPECT_THAT(activeIds({message("A", "", "user", text("a")), message("S", "S", "user", text("s"))}),
              ElementsAre("S"));
}

struct PreviewCase {
  const char* name;
  std::vector<std::string> log;
  std::string preview;
};

class PiTranscriptPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PiTranscriptPreview, RendersTheActiveBranch) {
  LogFixture log(GetParam().log);
  EXPECT_EQ(piTranscriptPreview(log.path()), GetParam().preview);
}

// Unlike the other previews, this one starts at the first rendered message even when it is the
// assistant's; only user and assistant messages of type "message" are shown, and a message whose
// content gives no text renders nothing. With nothing rendered the first non-empty session_info
// name on the branch is returned as stored, while a name off the branch is ignored. An over-long
// line empties the whole preview even though an entry before it was read.
INSTANTIATE_TEST_SUITE_P(
    Logs, PiTranscriptPreview,
    ::testing::Values(
        PreviewCase{"Empty", {}, "No user message found."},
        PreviewCase{"Branched", branchedTree(), kBranchPreview},
        PreviewCase{"SessionHeaderShowsNothing",
                    with(branchedTree(), {R"({"type":"session","id":"H","message":{"role":"user","content":"no"}})"}, true),
                    kBranchPreview},
        PreviewCase{"SessionNameWhenNothingRendered",
                    {R"({"type":"session_info","id":"I","name":""})",
                     R"({"type":"session_info","id":"J","parentId":"I","name":"  Named\n"})",
                     R"({"type":"session_info","id":"K","parentId":"J","name":"later"})",
                     message("L", "K", "user", "[]")},
                    "  Named\n"},
        PreviewCase{"SessionNameOffTheBranchIgnored",
                    {R"({"type":"session_info","id":"I","name":"old"})",
                     message("L", "", "assistant", "[]")},
                    "No user message found."},
        PreviewCase{"TextThenImage",
                    {message("A", "", "user", R"([{"type":"text","text":"see"},{"type":"image","data":"x"}])"),
                     message("B", "A", "assistant", R"([{"type":"text","text":"see"},{"type":"image","data":"x"}])")},
                    "user: see\n  [image]\n\nassistant: see\n"},
        PreviewCase{"ImageOnly",
                    {message("A", "", "user", R"([{"type":"image"}])"),
                     message("B", "A", "user", R"({"type":"image"})")},
                    "user: [image]\n"},
        PreviewCase{"AssistantFirstIsShown",
                    {message("A", "", "assistant", text("hello")), message("B", "A", "user", text("hi"))},
                    "assistant: hello\n\nuser: hi\n"},
        PreviewCase{"OtherRolesNotShown",
                    {message("A", "", "toolResult", text("out")), message("B", "A", "system", text("s")),
                     R"({"type":"custom","id":"C","parentId":"B","message":{"role":"user","content":"x"}})"},
                    "No user message found."},
        PreviewCase{"BadBytesReadAsReplacementCharacter",
                    {message("A", "", "user", text("x\xe2\x82 y")), message("B", "A", "user", text("\\ud83d"))},
                    "user: x\uFFFD y\n\nuser: \uFFFD\n"},
        PreviewCase{"OverLongLineGivesEmptyText",
                    {message("A", "", "user", text("a")), testing::overLongLine()}, ""}),
    testing::CaseName());

TEST(PiTranscriptPreviewFile, UnreadableFileGivesEmptyText) {
  murmex::testing::TempDir dir;
  // A missing file gives empty text.
  EXPECT_EQ(piTranscriptPreview(dir.str() + "/missing.jsonl"), "");
}

TEST(PiTranscriptPreviewFile, CutAtThreeHundredLines) {
  std::vector<std::string> log;
  std::string parent;
  // Each message names the one before it as parent, so all 200 lie on one branch; at two lines
  // each, m0 to m149 fill the 300-line cap.
  for (const auto& id : testing::numbered(200)) {
    log.push_back(message(id, parent, "user", text(id)));
    parent = id;
  }
  LogFixture file(log);
  std::string preview = piTranscriptPreview(file.path());
  EXPECT_TRUE(preview.starts_with("user: m0\n\nuser: m1\n"));
  // The marker follows the blank line that closes m149.
  EXPECT_TRUE(preview.ends_with("user: m149\n\n... (truncated)"));
}

}  // namespace
}  // namespace murmex::preview
