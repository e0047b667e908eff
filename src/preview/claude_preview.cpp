/*
 * Reads a Claude Code JSON-lines log and builds its preview. Each parsed record goes to
 * ClaudeTranscript, which keeps user and assistant messages from the first user message on and
 * notes system records and the first non-empty summary. Lines that do not parse are skipped;
 * reading stops once the line cap is reached. text() then returns the transcript, else the
 * summary, else a fallback note.
 */
#include "preview/claude_preview.hpp"

#include "json/lines.hpp"
#include "preview/assembly.hpp"
#include "preview/content_parts.hpp"

namespace murmex::preview {

std::string claudeTextFromContent(std::optional<json::Element> content) {
  // Image parts are skipped, not shown as placeholders.
  return typedPartsText(content, ImageParts::Skip);
}

namespace {

// What a reading of a Claude Code log has gathered so far.
class ClaudeTranscript {
 public:
  // Takes one record; returns false once the preview is full.
  bool add(const json::Record& record) {
    std::string_view type = record.str("type");
    if (type == "user" || type == "assistant") return addMessage(record, type);
    if (type == "system") {
      systemSeen_ = true;
    } else if (type == "summary" && summary_.empty()) {
      // Only the first non-empty summary is kept; an empty one leaves room for a later record.
      summary_ = record.str("summary");
    }
    return true;
  }

  std::string text() const {
    if (begun_) return joinLines(lines_);
    if (!summary_.empty()) return summary_;
    return systemSeen_ ? "System messages omitted." : "No user message found.";
  }

 private:
  bool addMessage(const json::Record& record, std::string_view type) {
    json::Record message = record.obj("message");
    std::string_view role = message.str("role");
    // A message without its own role takes the record type, "user" or "assistant".
    if (role.empty()) role = type;
    std::string text = claudeTextFromContent(message.get("content"));
    if (text.empty()) return true;
    // Messages before the first user message, such as an opening assistant reply, are left out.
    if (!begun_ && role != "user") return true;
    appendMessage(lines_, role, text, maxPreviewLines);
    begun_ = true;
    return !capPreview(lines_);
  }

  PreviewLines lines_;
  bool begun_ = false;
  bool systemSeen_ = false;
  std::string summary_;
};

}  // namespace

std::string claudeTranscriptPreview(const std::string& path) {
  ClaudeTranscript transcript;
  json::Parser parser;
  auto end = json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    auto record = parser.recordPadded(line);
    // A line that does not parse as a record is skipped and reading goes on.
    return !record || transcript.add(*record);
  });
  // An unopenable file gives "" rather than a fallback note.
  if (end == json::LineEnd::OpenFailed) return {};
  return transcript.text();
}

}  // namespace murmex::preview
