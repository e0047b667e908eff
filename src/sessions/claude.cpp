// Claude Code discovery: the projects tree, without subagent logs.
#include <sys/stat.h>

#include "json/lines.hpp"
#include "sessions/discovery.hpp"
#include "sessions/scan.hpp"

namespace murmex::sessions {
namespace {

constexpr std::string_view kProjectsRoot = "~/.claude/projects";

// Any file name starting "agent-" is rejected; every other name counts as a session log.
bool isSessionLogName(std::string_view name) { return !name.starts_with("agent-"); }

// The cheap text test skips parsing lines that cannot hold "cwd"; a line that fails to parse gives
// "".
std::string cwdFromLine(std::string_view line, json::Parser& parser) {
  if (!detail::mayHoldText(line, "cwd")) return {};
  const std::optional<json::Record> record = parser.recordPadded(line);
  return record ? std::string(record->str("cwd")) : std::string();
}

}  // namespace

std::string extractClaudeCwdFromLog(const std::string& path) {
  return detail::dirFromLines(path, cwdFromLine);
}

// A missing projects root is not an error: the candidate list stays empty and describeNewest
// returns no logs. Directories named "subagents" are not descended into.
Result<std::vector<LogFile>> findClaudeLogs(long limit, std::string_view match) {
  const std::string root = expandTilde(kProjectsRoot);
  std::vector<detail::Candidate> candidates;
  struct stat st {};
  if (stat(root.c_str(), &st) == 0) {
    detail::collectCandidates(
        root, {.excludedDir = "subagents", .acceptName = isSessionLogName, .match = match},
        candidates);
  }
  return detail::describeNewest(std::move(candidates), limit, {cwdFromLine});
}

}  // namespace murmex::sessions
