// Claude Code discovery: the projects tree, without subagent logs.
#include <sys/stat.h>

#include "json/lines.hpp"
#include "sessions/discovery.hpp"
#include "sessions/scan.hpp"

namespace murmex::sessions {
namespace {

constexpr std::string_view kProjectsRoot = "~/.claude/projects";

bool isSessionLogName(std::string_view name) { return !name.starts_with("agent-"); }

}  // namespace

std::string extractClaudeCwdFromLog(const std::string& path) {
  json::Parser& parser = detail::threadParser();
  std::string cwd;
  detail::forEachLogLine(path, json::kLineLimit, [&](std::string_view line) {
    if (!detail::mayHoldText(line, "cwd")) return true;
    const std::optional<json::Record> record = parser.recordPadded(line);
    if (record) cwd = record->str("cwd");
    return cwd.empty();
  });
  return cwd;
}

Result<std::vector<LogFile>> findClaudeLogs(long limit, std::string_view match) {
  const std::string root = expandTilde(kProjectsRoot);
  std::vector<detail::Candidate> candidates;
  struct stat st {};
  if (stat(root.c_str(), &st) == 0) {
    detail::collectCandidates(
        root, {.excludedDir = "subagents", .acceptName = isSessionLogName, .match = match},
        candidates);
  }
  return detail::describeNewest(std::move(candidates), limit, extractClaudeCwdFromLog);
}

}  // namespace murmex::sessions
