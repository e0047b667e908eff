#include "preview/pi_preview.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "json/lines.hpp"
#include "preview/assembly.hpp"
#include "preview/content_parts.hpp"

namespace murmex::preview {

std::string piTextFromContent(std::optional<json::Element> content) {
  return typedPartsText(content, ImageParts::AsPlaceholder);
}

std::string piAssistantText(std::optional<json::Element> content) {
  return typedPartsText(content, ImageParts::Skip);
}

namespace {

// The members an entry is read by, each its last occurrence, gathered in one pass.
struct EntryMembers {
  std::optional<json::Element> id, parentId, type, name, message;
};

EntryMembers membersOf(const json::Record& record) {
  EntryMembers members;
  if (!record.object()) return members;
  for (auto field : *record.object()) {
    std::string_view key = field.key;
    if (key == "id") members.id = field.value;
    else if (key == "parentId") members.parentId = field.value;
    else if (key == "type") members.type = field.value;
    else if (key == "name") members.name = field.value;
    else if (key == "message") members.message = field.value;
  }
  return members;
}

std::string_view stringOf(const std::optional<json::Element>& value) {
  std::string_view text;
  if (!value || value->get_string().get(text) != simdjson::SUCCESS) return {};
  return text;
}

PiEntryType entryType(std::string_view type) {
  if (type == "session") return PiEntryType::Session;
  if (type == "session_info") return PiEntryType::SessionInfo;
  if (type == "message") return PiEntryType::Message;
  return PiEntryType::Other;
}

void readMessage(const std::optional<json::Element>& value, PiEntry& entry) {
  json::Object object;
  if (!value || value->get_object().get(object) != simdjson::SUCCESS) return;
  json::Record message(object);
  if (message.is("role", "user")) {
    entry.role = PiRole::User;
    entry.text = piTextFromContent(message.get("content"));
  } else if (message.is("role", "assistant")) {
    entry.role = PiRole::Assistant;
    entry.text = piAssistantText(message.get("content"));
  }
}

}  // namespace

PiEntry piEntryFromRecord(const json::Record& record) {
  EntryMembers members = membersOf(record);
  PiEntry entry;
  entry.id = stringOf(members.id);
  entry.parentId = stringOf(members.parentId);
  entry.type = entryType(stringOf(members.type));
  if (entry.type == PiEntryType::SessionInfo) entry.name = stringOf(members.name);
  if (entry.type == PiEntryType::Message) readMessage(members.message, entry);
  return entry;
}

PiEntries readPiEntries(const std::string& path) {
  PiEntries read;
  json::Parser parser;
  auto end = json::forEachLine(path, json::kLineLimit, [&](std::string_view line) {
    if (auto record = parser.recordPadded(line)) read.entries.push_back(piEntryFromRecord(*record));
    return true;
  });
  switch (end) {
    case json::LineEnd::OpenFailed:
      read.error = Error{"cannot open " + path};
      break;
    case json::LineEnd::TooLong:
      read.error = Error{"line too long in " + path};
      break;
    case json::LineEnd::ReadError:
      read.error = Error{"read error in " + path};
      break;
    case json::LineEnd::EndOfFile:
    case json::LineEnd::Stopped:
      break;
  }
  return read;
}

namespace {

// The ids met on the walk from the leaf towards the root. Views point into `entries`.
std::unordered_set<std::string_view> activeIds(const std::vector<PiEntry>& entries) {
  std::unordered_map<std::string_view, const PiEntry*> byId;
  const PiEntry* leaf = nullptr;
  for (const PiEntry& entry : entries) {
    if (entry.id.empty()) continue;
    byId[entry.id] = &entry;  // a later entry with the same id replaces the earlier one
    leaf = &entry;
  }
  std::unordered_set<std::string_view> active;
  for (const PiEntry* current = leaf; current != nullptr;) {
    if (!active.insert(current->id).second) break;  // a loop of parent links
    if (current->parentId.empty()) break;
    auto parent = byId.find(current->parentId);
    current = parent == byId.end() ? nullptr : parent->second;
  }
  return active;
}

}  // namespace

std::vector<PiEntry> activePiEntries(std::vector<PiEntry> entries) {
  std::vector<bool> keep(entries.size());
  {
    auto active = activeIds(entries);
    if (active.empty()) return entries;  // no entry has an id
    for (size_t i = 0; i < entries.size(); ++i) {
      keep[i] = entries[i].type == PiEntryType::Session ||
                (!entries[i].id.empty() && active.contains(entries[i].id));
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  return entries;
}

std::string piTranscriptPreview(const std::string& path) {
  PiEntries read = readPiEntries(path);
  if (read.error) return {};
  PreviewLines lines;
  std::string name;
  for (const PiEntry& entry : activePiEntries(std::move(read.entries))) {
    if (entry.type == PiEntryType::SessionInfo) {
      if (name.empty()) name = entry.name;
    } else if (entry.type == PiEntryType::Message) {
      if (entry.role == PiRole::User) appendMessage(lines, "user", entry.text, maxPreviewLines);
      if (entry.role == PiRole::Assistant) {
        appendMessage(lines, "assistant", entry.text, maxPreviewLines);
      }
    }
    if (capPreview(lines)) break;
  }
  if (!lines.empty()) return joinLines(lines);
  if (!name.empty()) return name;
  return "No user message found.";
}

}  // namespace murmex::preview
