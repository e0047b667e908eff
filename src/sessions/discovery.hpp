#pragma once
// Finding the agents' session logs under the user's home directory.
//
// Each discovery walks its source's root, keeps the ".jsonl" files that pass its tests and the
// match text, and describes them as LogFile records, newest first, at most `limit` of them
// (`limit` <= 0 keeps all). Only the records that survive the cap have their files read.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error.hpp"
#include "sessions/log_file.hpp"

namespace murmex::sessions {

inline constexpr std::string_view kUnknownDir = "Unknown";
inline constexpr long kPreviewMax = 140;

// Replaces a leading "~/" by $HOME, read at call time; unchanged without $HOME. (A path that
// begins with "~" but not "~/" gets $HOME put before it whole: no caller passes one.)
std::string expandTilde(std::string_view path);

// The file's first non-blank line, trimmed, cut to `max` bytes ("..." marks a cut);
// empty when the file cannot be read or has no such line before a line of 1 MiB or more.
std::string previewLine(const std::string& path, long max);

Result<std::vector<LogFile>> findCodexLogs(long limit, std::string_view match);
Result<std::vector<LogFile>> findClaudeLogs(long limit, std::string_view match);
Result<std::vector<LogFile>> findPiLogs(long limit, std::string_view match);

// Working directories of Codex sessions from the index files under the sessions root.
struct CwdIndex {
  std::unordered_map<std::string, std::string> byPath;  // cleaned session file -> cwd
  std::unordered_map<std::string, std::string> byBase;  // its file name -> cwd
};

// Reads every index file; nothing when no usable index record exists.
std::optional<CwdIndex> loadCwdIndex();

// A Codex log's working directory: from the index, else from its lines, else "Unknown".
std::string workingDirForLog(std::string_view path, const std::optional<CwdIndex>& index);

// The working directory that a Codex log's lines give, or "".
std::string extractCwdFromLog(const std::string& path);

// The trimmed text between the first "<cwd>" and the next "</cwd>", or "".
std::string extractCwdFromText(std::string_view text);

// The first non-empty string "cwd" of a Claude Code log, or "".
std::string extractClaudeCwdFromLog(const std::string& path);

// The "cwd" of the first record of type "session" that has a non-empty one, or "Unknown".
std::string piWorkingDirForLog(const std::string& path);

}  // namespace murmex::sessions
