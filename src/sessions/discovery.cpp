#include "sessions/discovery.hpp"

#include <cstdlib>

#include "json/lines.hpp"
#include "text/path.hpp"
#include "sessions/scan.hpp"

namespace murmex::sessions {

using text::baseName;
using text::cleanPath;
using text::extension;
using text::joinPath;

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
    preview = detail::cutPreview(line, max);
    return false;
  });
  return preview;
}

namespace detail {
namespace {

struct Description {
  std::string preview, dir;
};

// The preview and the working directory from one reading of the file where possible. That
// reading stops at a line of the preview's limit; only when it ends there (or fails) before
// a directory is found are the lines read again under the larger limit of the other readers.
Description describeFile(const Candidate& candidate, const DirRule& rule) {
  Description out;
  if (rule.known) out.dir = rule.known(candidate.path);
  const bool needDir = out.dir.empty();
  json::Parser& parser = threadParser();
  bool first = true;
  const json::LineEnd end = forEachLogLine(
      candidate.path, json::kPreviewLineLimit,
      [&](std::string_view line) {
        if (first) out.preview = cutPreview(line, kPreviewMax);
        first = false;
        if (!needDir) return false;
        out.dir = rule.fromLine(line, parser);
        return out.dir.empty();
      },
      candidate.regular);
  const bool readAll = end == json::LineEnd::EndOfFile || end == json::LineEnd::OpenFailed;
  if (needDir && out.dir.empty() && !readAll) {
    out.dir = dirFromLines(candidate.path, rule.fromLine, candidate.regular);
  }
  if (out.dir.empty()) out.dir = kUnknownDir;
  return out;
}

}  // namespace

std::vector<LogFile> describeNewest(std::vector<Candidate> candidates, long limit,
                                    const DirRule& rule) {
  sortNewestFirst(candidates);
  if (limit > 0 && candidates.size() > static_cast<size_t>(limit)) {
    candidates.resize(static_cast<size_t>(limit));
  }
  std::vector<LogFile> logs(candidates.size());
  forEachIndex(candidates.size(), [&](size_t i) {
    Candidate& candidate = candidates[i];
    Description description = describeFile(candidate, rule);
    LogFile& log = logs[i];
    log.Name = baseName(candidate.path);
    log.ModTime = candidate.modTime;
    log.Preview = std::move(description.preview);
    log.Dir = std::move(description.dir);
    log.Path = std::move(candidate.path);
  });
  return logs;
}

}  // namespace detail
}  // namespace murmex::sessions
