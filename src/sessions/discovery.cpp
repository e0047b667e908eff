#include "sessions/discovery.hpp"

#include <cstdlib>

#include "json/lines.hpp"
#include "sessions/paths.hpp"
#include "sessions/scan.hpp"

namespace murmex::sessions {

std::string expandTilde(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string(path);
  std::string_view rest = path;
  if (rest.starts_with("~/")) rest.remove_prefix(2);
  return joinPath(home, rest);
}

std::string previewLine(const std::string& path, long max) {
  std::string preview;
  detail::forEachLogLine(path, json::kPreviewLineLimit, [&](std::string_view line) {
    if (max >= 0 && line.size() > static_cast<size_t>(max)) {
      const size_t keep = max > 3 ? static_cast<size_t>(max - 3) : 0;
      preview.assign(line.substr(0, keep)).append("...");
    } else {
      preview.assign(line);
    }
    return false;
  });
  return preview;
}

namespace detail {

std::vector<LogFile> describeNewest(std::vector<Candidate> candidates, long limit,
                                    const std::function<std::string(const std::string&)>& dirOf) {
  sortNewestFirst(candidates);
  if (limit > 0 && candidates.size() > static_cast<size_t>(limit)) {
    candidates.resize(static_cast<size_t>(limit));
  }
  std::vector<LogFile> logs(candidates.size());
  forEachIndex(candidates.size(), [&](size_t i) {
    Candidate& candidate = candidates[i];
    LogFile& log = logs[i];
    log.Name = baseName(candidate.path);
    log.ModTime = candidate.modTime;
    log.Preview = previewLine(candidate.path, kPreviewMax);
    log.Dir = dirOf(candidate.path);
    if (log.Dir.empty()) log.Dir = kUnknownDir;
    log.Path = std::move(candidate.path);
  });
  return logs;
}

}  // namespace detail
}  // namespace murmex::sessions
