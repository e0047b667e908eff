// Codex discovery: the sessions tree, the history file, and the working-directory index.
#include <sys/stat.h>

#include <chrono>

#include "json/content.hpp"
#include "json/lines.hpp"
#include "sessions/discovery.hpp"
#include "text/path.hpp"
#include "sessions/scan.hpp"
#include "sessions/walk.hpp"
#include "text/whitespace.hpp"

namespace murmex::sessions {

using text::baseName;
using text::cleanPath;
using text::extension;
using text::joinPath;
namespace {

constexpr std::string_view kSessionsRoot = "~/.codex/sessions";
constexpr std::string_view kIndexRoot = "~/.codex/sessions/index/by-dir";
constexpr std::string_view kHistoryFile = "~/.codex/history.jsonl";

struct IndexRecord {
  std::string_view recordType, sessionFile, cwd;
};

// Reads the three fields the way named record fields are decoded: a key equal to the field's
// name regardless of ASCII letter case sets it, a later key overwrites an earlier one, null
// leaves it as it was, and any other non-string value makes the whole line unusable.
std::optional<IndexRecord> readIndexRecord(const json::Record& record) {
  IndexRecord fields;
  if (!record.object()) return fields;
  for (auto member : *record.object()) {
    std::string_view* target = nullptr;
    if (text::equalFoldASCII(member.key, "record_type")) target = &fields.recordType;
    else if (text::equalFoldASCII(member.key, "session_file")) target = &fields.sessionFile;
    else if (text::equalFoldASCII(member.key, "cwd")) target = &fields.cwd;
    if (target == nullptr || member.value.is_null()) continue;
    std::string_view value;
    if (member.value.get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
    *target = value;
  }
  return fields;
}

void addIndexFile(const std::string& path, CwdIndex& index) {
  json::Parser& parser = detail::threadParser();
  detail::forEachLogLine(path, json::kLineLimit, [&](std::string_view line) {
    const std::optional<json::Record> record = parser.recordPadded(line);
    if (!record) return true;
    const std::optional<IndexRecord> fields = readIndexRecord(*record);
    if (!fields || fields->recordType != "dir_index") return true;
    if (fields->sessionFile.empty() || fields->cwd.empty()) return true;
    std::string cleaned = cleanPath(fields->sessionFile);
    index.byBase.try_emplace(std::string(baseName(cleaned)), fields->cwd);
    index.byPath.try_emplace(std::move(cleaned), fields->cwd);
    return true;
  });
}

// The working directory one line of a Codex log gives, or "".
std::string cwdFromLine(std::string_view line, json::Parser& parser) {
  std::string cwd = extractCwdFromText(line);
  if (!cwd.empty()) return cwd;
  // Every later source needs "cwd" in a key or in markup; most lines can be passed by here.
  if (!detail::mayHoldText(line, "cwd")) return {};
  const std::optional<json::Record> record = parser.recordPadded(line);
  if (!record) return {};
  const json::Record payload = record->obj("payload");
  if (std::string_view payloadCwd = payload.str("cwd"); !payloadCwd.empty()) {
    return std::string(payloadCwd);
  }
  if (std::string_view topCwd = record->str("cwd"); !topCwd.empty()) return std::string(topCwd);
  return extractCwdFromText(json::textFromContent(record->get("content")));
}

bool statFollowing(const std::string& path, std::chrono::system_clock::time_point& modTime,
                   bool& regular) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  regular = S_ISREG(st.st_mode);
  using namespace std::chrono;
  modTime = system_clock::time_point(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  return true;
}

}  // namespace

std::string extractCwdFromText(std::string_view text) {
  constexpr std::string_view kOpen = "<cwd>", kClose = "</cwd>";
  const size_t open = text.find(kOpen);
  if (open == std::string_view::npos) return {};
  const size_t close = text.find(kClose, open);
  if (close == std::string_view::npos) return {};
  const size_t from = open + kOpen.size();
  return std::string(text::trimSpace(text.substr(from, close - from)));
}

std::string extractCwdFromLog(const std::string& path) {
  return detail::dirFromLines(path, cwdFromLine);
}

std::optional<CwdIndex> loadCwdIndex() {
  const std::string root = expandTilde(kIndexRoot);
  struct stat st {};
  if (stat(root.c_str(), &st) != 0) return std::nullopt;
  CwdIndex index;
  walkTree(root, [&](const WalkEntry& entry) {
    if (!entry.isDir && extension(entry.name) == ".jsonl") addIndexFile(std::string(entry.path), index);
    return WalkAction::Continue;
  });
  if (index.byPath.empty() && index.byBase.empty()) return std::nullopt;
  return index;
}

namespace {

// The index's working directory for a cleaned path, or "".
std::string indexedDir(const std::string& cleaned, const std::optional<CwdIndex>& index) {
  if (!index) return {};
  if (auto it = index->byPath.find(cleaned); it != index->byPath.end()) return it->second;
  const std::string base(baseName(cleaned));
  if (auto it = index->byBase.find(base); it != index->byBase.end()) return it->second;
  return {};
}

}  // namespace

std::string workingDirForLog(std::string_view path, const std::optional<CwdIndex>& index) {
  const std::string cleaned = cleanPath(path);
  if (std::string dir = indexedDir(cleaned, index); !dir.empty()) return dir;
  std::string cwd = extractCwdFromLog(cleaned);
  return cwd.empty() ? std::string(kUnknownDir) : cwd;
}

Result<std::vector<LogFile>> findCodexLogs(long limit, std::string_view match) {
  const std::string root = expandTilde(kSessionsRoot);
  const std::optional<CwdIndex> index = loadCwdIndex();
  std::vector<detail::Candidate> candidates;
  struct stat st {};
  if (stat(root.c_str(), &st) == 0) {
    detail::collectCandidates(root, {.excludedDir = "index", .match = match}, candidates);
  }
  std::string history = expandTilde(kHistoryFile);
  detail::Candidate extra{std::move(history), {}};
  if (statFollowing(extra.path, extra.modTime, extra.regular) &&
      (match.empty() || extra.path.find(match) != std::string::npos)) {
    candidates.push_back(std::move(extra));
  }
  // Walked paths and the expanded history path are already clean, so the index is asked
  // with them as they are, and the log read under the same name.
  detail::DirRule rule{cwdFromLine};
  if (index) rule.known = [&](const std::string& path) { return indexedDir(path, index); };
  return detail::describeNewest(std::move(candidates), limit, rule);
}

}  // namespace murmex::sessions
