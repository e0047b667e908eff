#include "sessions/scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "sessions/paths.hpp"
#include "sessions/walk.hpp"

namespace murmex::sessions::detail {
namespace {

std::chrono::system_clock::time_point toTimePoint(const timespec& ts) {
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

bool contains(std::string_view haystack, std::string_view needle) {
  return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string utf8Of(unsigned cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Could the \uXXXX escape at line[pos] produce a character of `needle`?
bool unicodeEscapeMayProduce(std::string_view line, size_t pos, std::string_view needle) {
  if (pos + 6 > line.size()) return false;
  unsigned cp = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const int v = hexValue(line[i]);
    if (v < 0) return false;
    cp = cp * 16 + static_cast<unsigned>(v);
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    // Half of a pair (a character beyond U+FFFF) or, alone, U+FFFD.
    const bool needleHasWide = std::any_of(needle.begin(), needle.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xF8) == 0xF0;
    });
    return needleHasWide || contains(needle, kReplacement);
  }
  return contains(needle, utf8Of(cp));
}

}  // namespace

void collectCandidates(const std::string& root, const CollectRules& rules,
                       std::vector<Candidate>& out) {
  walkTree(root, [&](const WalkEntry& entry) {
    if (entry.isDir) {
      const bool excluded = !rules.excludedDir.empty() && entry.name == rules.excludedDir;
      return excluded ? WalkAction::SkipDir : WalkAction::Continue;
    }
    if (extension(entry.name) != ".jsonl") return WalkAction::Continue;
    if (rules.acceptName != nullptr && !rules.acceptName(entry.name)) return WalkAction::Continue;
    if (!rules.match.empty() && !contains(entry.path, rules.match)) return WalkAction::Continue;
    struct stat st {};
    const int flags = rules.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(entry.dirFd, entry.statName, &st, flags) != 0) return WalkAction::Continue;
    out.push_back({std::string(entry.path), toTimePoint(st.st_mtim)});
    return WalkAction::Continue;
  });
}

void sortNewestFirst(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.modTime > b.modTime; });
}

namespace {

// Runs `worker` on this thread and, where possible, on `extra` more; waits for all.
void runWorkers(unsigned extra, const std::function<void()>& worker) {
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < extra; ++i) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the work
    }
  }
  worker();
  for (std::thread& t : threads) t.join();
}

unsigned extraThreadsFor(size_t n) {
  constexpr size_t kMinPerThread = 8;
  const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 4u));
  const size_t useful = std::max<size_t>(1, n / kMinPerThread);
  return static_cast<unsigned>(std::min<size_t>(cores, useful)) - 1;
}

}  // namespace

void forEachIndex(size_t n, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  runWorkers(extraThreadsFor(n), [&] {
    for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) work(i);
  });
}

size_t firstMatching(size_t n, const std::function<bool(size_t)>& test) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> found{n};
  runWorkers(extraThreadsFor(n), [&] {
    for (size_t i = next.fetch_add(1); i < n && i < found.load(); i = next.fetch_add(1)) {
      if (!test(i)) continue;
      size_t seen = found.load();
      while (i < seen && !found.compare_exchange_weak(seen, i)) {
      }
      return;
    }
  });
  return found.load();
}

json::LineEnd forEachLogLine(const std::string& path, size_t limit,
                             const std::function<bool(std::string_view line)>& onLine) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return json::LineEnd::OpenFailed;
  return json::forEachLine(path, limit, onLine);
}

json::Parser& threadParser() {
  thread_local json::Parser parser;
  return parser;
}

bool mayHoldText(std::string_view line, std::string_view needle) {
  if (contains(line, needle)) return true;
  if (contains(needle, kReplacement)) return true;  // invalid bytes read as U+FFFD
  // The two-character escapes produce only these; any backslash might be one of them.
  if (needle.find_first_of("\"\\/\b\f\n\r\t") != std::string_view::npos &&
      line.find('\\') != std::string_view::npos) {
    return true;
  }
  for (const char* at = static_cast<const char*>(memmem(line.data(), line.size(), "\\u", 2));
       at != nullptr;) {
    const size_t pos = static_cast<size_t>(at - line.data());
    if (unicodeEscapeMayProduce(line, pos, needle)) return true;
    at = static_cast<const char*>(memmem(at + 2, line.size() - pos - 2, "\\u", 2));
  }
  return false;
}

}  // namespace murmex::sessions::detail
