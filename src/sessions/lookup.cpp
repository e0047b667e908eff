#include "sessions/lookup.hpp"

#include <sys/stat.h>

#include <vector>

#include "json/lines.hpp"
#include "sessions/discovery.hpp"
#include "sessions/scan.hpp"
#include "text/whitespace.hpp"

namespace murmex::sessions {

namespace {

bool carriesID(const std::string& path, std::string_view id, bool knownRegular) {
  json::Parser& parser = detail::threadParser();
  bool found = false;
  const auto test = [&](std::string_view line) {
    // Decoding is the expensive part; a line that cannot hold the id in any string is passed.
    if (!detail::mayHoldText(line, id)) return true;
    const std::optional<json::Record> record = parser.recordPadded(line);
    if (!record) return true;
    found = record->is("id", id) || record->obj("payload").is("id", id);
    return !found;
  };
  detail::forEachLogLine(path, json::kLineLimit, test, knownRegular);
  return found;
}

}  // namespace

bool hasSessionID(const std::string& path, std::string_view id) {
  return carriesID(path, id, false);
}

Result<std::string> findCodexLogBySessionID(std::string_view rawID) {
  const std::string_view id = text::trimSpace(rawID);
  if (id.empty()) return fail("missing codex session id");
  const std::string root = expandTilde("~/.codex/sessions");
  struct stat st {};
  if (stat(root.c_str(), &st) != 0) return fail("no codex sessions directory found");

  // Newest first: the first carrier in this order is the answer, so the search stops there.
  std::vector<detail::Candidate> candidates;
  detail::collectCandidates(root, {.excludedDir = "index", .followLinks = false}, candidates);
  detail::sortNewestFirst(candidates);
  const size_t chosen = detail::firstMatching(
      candidates.size(), [&](size_t i) { return carriesID(candidates[i].path, id, candidates[i].regular); });
  if (chosen == candidates.size()) {
    return fail("no codex session found for id " + std::string(id));
  }
  return candidates[chosen].path;
}

}  // namespace murmex::sessions
