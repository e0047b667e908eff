#pragma once
// What the discoveries and the lookup share: collecting candidates from a walk, ordering them,
// reading many files on the available cores, and cheap tests on raw lines.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/lines.hpp"
#include "json/record.hpp"

namespace murmex::sessions::detail {

struct Candidate {
  std::string path;
  std::chrono::system_clock::time_point modTime;
  bool regular = false;  // the status taken says regular file, so it may be read without a check
};

struct CollectRules {
  std::string_view excludedDir = {};                        // "" excludes no directory
  bool (*acceptName)(std::string_view name) = nullptr;   // the source's own file test
  std::string_view match = {};                           // "" lets every path through
  bool followLinks = true;  // the time of a link's target (discovery) or of the link (lookup)
};

// Walks `root` and appends every ".jsonl" non-directory that passes the rules and whose time
// can be read, in walk order.
void collectCandidates(const std::string& root, const CollectRules& rules,
                       std::vector<Candidate>& out);

// Newest first; equal times keep their collected order.
void sortNewestFirst(std::vector<Candidate>& candidates);

// Below this many files per thread, another thread does not pay for itself.
inline constexpr size_t kFilesPerThread = 8;

// Runs work(i) for every i in [0, n), spread over the available cores.
void forEachIndex(size_t n, const std::function<void(size_t)>& work,
                  size_t minPerThread = kFilesPerThread);

// The smallest i in [0, n) for which test(i) holds, or n. Indexes above a found one are
// not tested; none below it is skipped.
size_t firstMatching(size_t n, const std::function<bool(size_t)>& test);

// json::forEachLine for a log file, which must be a regular file (links followed): a pipe or
// device named like a log would block the reader or never end, so it reads as unopenable.
// `knownRegular` skips the check when the caller's own status query has just made it.
json::LineEnd forEachLogLine(const std::string& path, size_t limit,
                             const std::function<bool(std::string_view line)>& onLine,
                             bool knownRegular = false);

// The first non-blank line cut to `max` bytes, "..." marking a cut.
std::string cutPreview(std::string_view line, long max);

// A source's rule for the working directory one log line gives ("" for none).
using DirFromLine = std::string (*)(std::string_view line, json::Parser& parser);

// The first working directory that a line of the log gives, or "".
std::string dirFromLines(const std::string& path, DirFromLine rule, bool knownRegular = false);

// A parser for the calling thread, reused across files.
json::Parser& threadParser();

// False only when no JSON string of `line` can contain `needle` once decoded: the needle's
// bytes are not in the line, and no escape or replaced byte of the line could produce a
// character of the needle.
bool mayHoldText(std::string_view line, std::string_view needle);

}  // namespace murmex::sessions::detail

#include "sessions/log_file.hpp"

namespace murmex::sessions::detail {

// How a source finds a log's working directory: from what it already knows about the path
// (`known`, may be empty or give ""), else from the log's lines.
struct DirRule {
  DirFromLine fromLine;
  std::function<std::string(const std::string& path)> known = {};
};

// Sorts newest first, keeps at most `limit` (all when `limit` <= 0), then reads each
// survivor's preview and working directory ("Unknown" when none is found).
std::vector<LogFile> describeNewest(std::vector<Candidate> candidates, long limit,
                                    const DirRule& rule);

}  // namespace murmex::sessions::detail
