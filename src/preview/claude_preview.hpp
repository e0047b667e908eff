#pragma once
// The transcript preview of a Claude Code session log.
#include <optional>
#include <string>

#include "json/record.hpp"

namespace murmex::preview {

// A string content trimmed; an array content as its "text" parts joined by line feeds and
// trimmed; anything else (an object too) "".
std::string claudeTextFromContent(std::optional<json::Element> content);

// The user and assistant messages from the first user message on, cut at maxPreviewLines;
// without any, the first non-empty summary, "System messages omitted." or
// "No user message found.". Never fails: "" when the file cannot be opened.
std::string claudeTranscriptPreview(const std::string& path);

}  // namespace murmex::preview
