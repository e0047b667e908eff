#pragma once
// The transcript preview of a Codex session log.
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace murmex::preview {

// One record's message: its role (may be empty) and its text; an empty text means the record
// holds no message.
struct MessageText {
  std::string role;
  std::string text;
};

// The role and text of one Codex record, whichever of its record shapes it has.
MessageText extractMessageText(const json::Record& record);

// True when the trimmed text begins with one of the markers of an injected system prompt.
bool isSystemPrompt(std::string_view text);

// The user and assistant messages from the first user message on, system prompts left out,
// cut at maxPreviewLines. Never fails: "" when the file cannot be opened.
std::string transcriptPreview(const std::string& path);

}  // namespace murmex::preview
