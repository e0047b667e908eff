/*
 * Builds the preview of a Codex JSON-lines log. extractMessageText reduces each record to a role
 * and text, whatever its shape: a plain message, an event_msg or response_item carrying a payload
 * object, or any record with a role of its own. transcriptPreview drops system roles and texts
 * starting with an injected-prompt marker, skips everything before the first user message, and
 * appends the rest until the line cap. With nothing appended, it reports whether a system prompt
 * was skipped.
 */
#include "preview/codex_preview.hpp"

#include <array>

#include "json/content.hpp"
#include "json/lines.hpp"
#include "preview/assembly.hpp"
#include "text/whitespace.hpp"

namespace murmex::preview {

namespace {

// Compared against the start of the trimmed text only.
constexpr std::array<std::string_view, 4> systemPromptPrefixes = {
    "# AGENTS.md instructions",
    "<environment_context>",
    "<INSTRUCTIONS>",
    "# General agent guidelines",
};

// The member "payload" when it is an object. A payload of another kind (or none) means the
// record holds no message at all.
std::optional<json::Record> payloadOf(const json::Record& record) {
  auto value = record.get("payload");
  json::Object object;
  // A payload that is missing or is an array, string or other non-object gives nothing.
  if (!value || value->get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  return json::Record(object);
}

MessageText fromEventMessage(const json::Record& payload) {
  std::string_view role = payload.str("role");
  // An event of type user_message without a role counts as a user message; other events keep an
  // empty role, which appendMessage later labels "message".
  if (role.empty() && payload.is("type", "user_message")) role = "user";
  return {std::string(role), std::string(payload.str("message"))};
}

// A record that names a role of its own; without one it holds no message.
MessageText fromRoleAndContent(const json::Record& record) {
  std::string_view role = record.str("role");
  if (role.empty()) return {};
  return {std::string(role), json::textFromContent(record.get("content"))};
}

}  // namespace

MessageText extractMessageText(const json::Record& record) {
  if (record.is("type", "message")) {
    return {std::string(record.str("role")), json::textFromContent(record.get("content"))};
  }
  if (record.is("type", "event_msg")) {
    auto payload = payloadOf(record);
    return payload ? fromEventMessage(*payload) : MessageText{};
  }
  if (record.is("type", "response_item")) {
    auto payload = payloadOf(record);
    // A response_item without a payload object holds no message; one whose payload is not a
    // message falls through to the outer record's own role and content.
    if (!payload) return {};
    if (payload->is("type", "message")) {
      return {std::string(payload->str("role")), json::textFromContent(payload->get("content"))};
    }
  }
  return fromRoleAndContent(record);
}

bool isSystemPrompt(std::string_view text) {
  text = text::trimSpace(text);
  if (text.empty()) return false;
  for (std::string_view prefix : systemPromptPrefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

std::string transcriptPreview(const std::string& path) {
  PreviewLines lines;
  bool begun = false;
  bool systemSkipped = false;
  json::Parser parser;
  auto end = json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    auto record = parser.recordPadded(line);
    if (!record) return true;
    MessageText message = extractMessageText(*record);
    if (message.text.empty()) return true;
    // System roles and injected prompts are skipped even after the transcript has begun.
    if (message.role == "system" || isSystemPrompt(message.text)) {
      systemSkipped = true;
      return true;
    }
    // Until a user message has been appended, messages of every other role are skipped.
    if (!begun && message.role != "user") return true;
    appendMessage(lines, message.role, message.text, maxPreviewLines);
    begun = true;
    return !capPreview(lines);
  });
  // An unopenable file gives "" rather than a fallback note.
  if (end == json::LineEnd::OpenFailed) return {};
  if (begun) return joinLines(lines);
  return systemSkipped ? "System prompt omitted." : "No user message found.";
}

}  // namespace murmex::preview
