#include "preview/pi_preview.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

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
  if (entry.type == PiEntryType::SessionInfo) entry.text = stringOf(members.name);
  if (entry.type == PiEntryType::Message) readMessage(members.message, entry);
  return entry;
}

namespace {

// Room for the entries of a log of this size, so that a long log is not copied while its
// entries grow. Only what is filled is touched; an entry line is rarely shorter than this.
constexpr size_t kShortEntryLine = 256;
constexpr size_t kMaxReserved = size_t{1} << 22;

size_t expectedEntries(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_size <= 0) return 0;
  return std::min(static_cast<size_t>(status.st_size) / kShortEntryLine, kMaxReserved);
}

}  // namespace

PiEntries readPiEntries(const std::string& path) {
  PiEntries read;
  read.entries.reserve(expectedEntries(path));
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

// The entries' ids in an open-addressing table: for each id the latest entry that carries it,
// and whether the walk from the leaf met it. Flat arrays, because a long log has entries by the
// hundred thousand and a node per id would cost more than the parse.
class IdIndex {
 public:
  explicit IdIndex(const std::vector<PiEntry>& entries) : entries_(entries) {
    size_t size = 16;
    while (size < entries.size() * 2) size *= 2;
    slots_.assign(size, kEmpty);
    active_.assign(size, false);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].id.empty()) slots_[find(entries[i].id)] = i;
    }
  }

  // The slot of `id`: the one holding it, or the empty one where it belongs.
  size_t find(std::string_view id) const {
    size_t mask = slots_.size() - 1;
    for (size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kEmpty || entries_[slots_[at]].id == id) return at;
    }
  }
  bool holds(size_t slot) const { return slots_[slot] != kEmpty; }
  const PiEntry& latest(size_t slot) const { return entries_[slots_[slot]]; }
  bool active(size_t slot) const { return active_[slot]; }
  void activate(size_t slot) { active_[slot] = true; }

 private:
  static constexpr size_t kEmpty = SIZE_MAX;
  const std::vector<PiEntry>& entries_;
  std::vector<size_t> slots_;
  std::vector<bool> active_;
};

// Marks the ids met on the walk from the leaf (the last entry with an id) towards the root.
// Returns false when no entry has an id.
bool markActiveBranch(const std::vector<PiEntry>& entries, IdIndex& index) {
  auto leaf = std::find_if(entries.rbegin(), entries.rend(),
                           [](const PiEntry& entry) { return !entry.id.empty(); });
  if (leaf == entries.rend()) return false;
  for (const PiEntry* current = &*leaf;;) {
    size_t slot = index.find(current->id);
    if (index.active(slot)) break;  // a loop of parent links
    index.activate(slot);
    if (current->parentId.empty()) break;
    size_t parent = index.find(current->parentId);
    if (!index.holds(parent)) break;
    current = &index.latest(parent);
  }
  return true;
}

}  // namespace

std::vector<PiEntry> activePiEntries(std::vector<PiEntry> entries) {
  std::vector<bool> keep(entries.size());
  {
    IdIndex index(entries);
    if (!markActiveBranch(entries, index)) return entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      const PiEntry& entry = entries[i];
      keep[i] = entry.type == PiEntryType::Session ||
                (!entry.id.empty() && index.active(index.find(entry.id)));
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
      if (name.empty()) name = entry.text;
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
