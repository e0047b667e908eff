// Pi discovery: every log under the sessions tree.
#include <sys/stat.h>

#include "json/lines.hpp"
#include "sessions/discovery.hpp"
#include "sessions/scan.hpp"

namespace murmex::sessions {
namespace {

constexpr std::string_view kPiRoot = "~/.pi/agent/sessions";

std::string sessionCwdFromLine(std::string_view line, json::Parser& parser) {
  // This is the cheap raw-byte test, so most lines skip the JSON decode. Returning "" makes
  // dirFromLines go on to the next line.
  if (!detail::mayHoldText(line, "cwd")) return {};
  const std::optional<json::Record> record = parser.recordPadded(line);
  // Only records of type "session" count; any other record returns "", and the search continues.
  if (!record || !record->is("type", "session")) return {};
  // An empty value also keeps dirFromLines reading later lines.
  return std::string(record->str("cwd"));
}

}  // namespace

std::string piWorkingDirForLog(const std::string& path) {
  std::string cwd = detail::dirFromLines(path, sessionCwdFromLine);
  return cwd.empty() ? std::string(kUnknownDir) : cwd;
}

Result<std::vector<LogFile>> findPiLogs(long limit, std::string_view match) {
  const std::string root = expandTilde(kPiRoot);
  std::vector<detail::Candidate> candidates;
  struct stat st {};
  // A missing sessions root is not an error: the candidate list stays empty and the result is an
  // empty list.
  if (stat(root.c_str(), &st) == 0) {
    detail::collectCandidates(root, {.match = match}, candidates);
  }
  // No `known` rule is given, so each working directory comes only from the log's own lines.
  return detail::describeNewest(std::move(candidates), limit, {sessionCwdFromLine});
}

}  // namespace murmex::sessions
