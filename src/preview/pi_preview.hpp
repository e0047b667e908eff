#pragma once
// The transcript preview of a Pi session log: a tree of entries, of which the preview shows the
// active branch (the chain of parents that ends at the last entry with an id).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "json/record.hpp"

namespace murmex::preview {

enum class PiEntryType : uint8_t { Other, Session, SessionInfo, Message };
enum class PiRole : uint8_t { Other, User, Assistant };

// What the preview needs of one log entry; the entry's JSON is not kept.
struct PiEntry {
  std::string id;        // "" when the entry takes no part in the tree
  std::string parentId;  // "" for a root
  PiEntryType type = PiEntryType::Other;
  PiRole role = PiRole::Other;  // of a "message" entry
  // The name of a "session_info" entry, or the text of a user or assistant message.
  std::string text;

  bool operator==(const PiEntry&) const = default;
};

// Every entry of the log in file order. `error` is set when the file cannot be opened (no
// entries), or when a read error or an over-long line ended the reading (the entries before it
// are kept).
struct PiEntries {
  std::vector<PiEntry> entries;
  std::optional<Error> error;
};

// The compact form of one decoded record.
PiEntry piEntryFromRecord(const json::Record& record);

PiEntries readPiEntries(const std::string& path);

// The entries on the walk from the leaf (the last entry with an id) to the root, together with
// every "session" entry, in file order. Without any id, all entries. A parent link back to an
// entry already on the walk ends it.
std::vector<PiEntry> activePiEntries(std::vector<PiEntry> entries);

// A user message's content: a string trimmed; an array's "text" parts and "[image]" for each
// "image" part, joined by line feeds and trimmed; anything else "".
std::string piTextFromContent(std::optional<json::Element> content);

// An assistant message's content: as piTextFromContent, but only "text" parts count.
std::string piAssistantText(std::optional<json::Element> content);

// The messages of the active branch cut at maxPreviewLines; without any, the session's name or
// "No user message found.". Never fails: "" when the log cannot be read to its end.
std::string piTranscriptPreview(const std::string& path);

}  // namespace murmex::preview
