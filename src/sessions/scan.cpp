#include "sessions/scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "text/path.hpp"
#include "sessions/walk.hpp"

namespace murmex::sessions::detail {

using text::baseName;
using text::cleanPath;
using text::extension;
using text::joinPath;
namespace {

std::chrono::system_clock::time_point toTimePoint(const timespec& ts) {
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

// Where `needle` (two bytes or more) first occurs in `haystack`, or nullptr. Compares the
// needle's first and last bytes at many positions at a time, then the rest: several times
// faster than memmem on log text.
#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findBytesAVX2(const char* haystack, size_t n,
                                                         std::string_view needle) {
  const size_t m = needle.size();
  const __m256i first = _mm256_set1_epi8(needle[0]);
  const __m256i last = _mm256_set1_epi8(needle[m - 1]);
  size_t i = 0;
  for (; i + m - 1 + 32 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i + m - 1));
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(haystack + at + 1, needle.data() + 1, m - 2) == 0) return haystack + at;
      mask &= mask - 1;
    }
  }
  return static_cast<const char*>(memmem(haystack + i, n - i, needle.data(), m));
}
#endif

const char* findBytesSSE2(const char* haystack, size_t n, std::string_view needle) {
  const size_t m = needle.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i last = _mm_set1_epi8(needle[m - 1]);
  for (; i + m - 1 + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(haystack + at + 1, needle.data() + 1, m - 2) == 0) return haystack + at;
      mask &= mask - 1;
    }
  }
#endif
  return static_cast<const char*>(memmem(haystack + i, n - i, needle.data(), m));
}

using FindFn = const char* (*)(const char*, size_t, std::string_view);

FindFn chooseFind() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return findBytesAVX2;
#endif
  return findBytesSSE2;
}

const char* findBytes(const char* haystack, size_t n, std::string_view needle) {
  static const FindFn find = chooseFind();
  const size_t m = needle.size();
  if (m == 0) return haystack;
  if (m > n) return nullptr;
  if (m == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], n));
  return find(haystack, n, needle);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return findBytes(haystack.data(), haystack.size(), needle) != nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-8 form of a code point below U+10000 (surrogates are handled apart).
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

unsigned extraThreadsFor(size_t n, size_t minPerThread) {
  const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 4u));
  const size_t useful = std::max<size_t>(1, n / minPerThread);
  return static_cast<unsigned>(std::min<size_t>(cores, useful)) - 1;
}

}  // namespace

void forEachIndex(size_t n, const std::function<void(size_t)>& work, size_t minPerThread) {
  std::atomic<size_t> next{0};
  runWorkers(extraThreadsFor(n, minPerThread), [&] {
    for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) work(i);
  });
}

size_t firstMatching(size_t n, const std::function<bool(size_t)>& test) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> found{n};
  runWorkers(extraThreadsFor(n, kFilesPerThread), [&] {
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

namespace {

// What one walked entry contributes: nothing, a candidate, or (at the split depth) a subtree
// to be walked on its own.
class Collector {
 public:
  Collector(const CollectRules& rules, size_t rootLength)
      : rules_(rules), rootLength_(rootLength) {}

  // Below the root, how many elements deep `path` is.
  size_t depthOf(std::string_view path) const {
    if (path.size() <= rootLength_) return 0;
    const std::string_view below = path.substr(rootLength_);
    return static_cast<size_t>(std::count(below.begin(), below.end(), '/')) +
           (path[rootLength_ - 1] == '/' ? 1 : 0);
  }

  bool excluded(const WalkEntry& entry) const {
    return !rules_.excludedDir.empty() && entry.name == rules_.excludedDir;
  }

  void take(const WalkEntry& entry, std::vector<Candidate>& out) const {
    if (extension(entry.name) != ".jsonl") return;
    if (rules_.acceptName != nullptr && !rules_.acceptName(entry.name)) return;
    if (!rules_.match.empty() && !contains(entry.path, rules_.match)) return;
    struct stat st {};
    const int flags = rules_.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(entry.dirFd, entry.statName, &st, flags) != 0) return;
    out.push_back({std::string(entry.path), toTimePoint(st.st_mtim), S_ISREG(st.st_mode)});
  }

  // Everything below `root`, in walk order.
  void walkAll(const std::string& root, std::vector<Candidate>& out) const {
    walkTree(root, [&](const WalkEntry& entry) {
      if (entry.isDir) return excluded(entry) ? WalkAction::SkipDir : WalkAction::Continue;
      take(entry, out);
      return WalkAction::Continue;
    });
  }

 private:
  const CollectRules& rules_;
  size_t rootLength_;
};

// A piece of the walk: candidates found on the way down to the split depth, then (when
// `subtree` is set) everything below that directory.
struct Piece {
  std::vector<Candidate> found;
  std::string subtree;
};

// The walk down to `splitDepth`, cut into pieces in walk order; the number of subtrees left.
size_t cutAtDepth(const std::string& root, const Collector& collector, size_t splitDepth,
                  std::vector<Piece>& pieces) {
  pieces.assign(1, Piece{});
  size_t subtrees = 0;
  walkTree(root, [&](const WalkEntry& entry) {
    if (!entry.isDir) {
      collector.take(entry, pieces.back().found);
      return WalkAction::Continue;
    }
    if (collector.excluded(entry)) return WalkAction::SkipDir;
    if (collector.depthOf(entry.path) < splitDepth) return WalkAction::Continue;
    pieces.back().subtree = entry.path;
    pieces.emplace_back();
    ++subtrees;
    return WalkAction::SkipDir;
  });
  return subtrees;
}

}  // namespace

void collectCandidates(const std::string& root, const CollectRules& rules,
                       std::vector<Candidate>& out) {
  // The status queries are most of the cost, so the tree is cut into subtrees that are
  // walked on all cores and joined again in walk order.
  constexpr size_t kEnoughSubtrees = 8;
  const Collector collector(rules, root.size());
  std::vector<Piece> pieces;
  if (cutAtDepth(root, collector, 1, pieces) < kEnoughSubtrees) {
    cutAtDepth(root, collector, 2, pieces);
  }
  std::vector<std::vector<Candidate>> below(pieces.size());
  forEachIndex(
      pieces.size(),
      [&](size_t i) {
        if (!pieces[i].subtree.empty()) collector.walkAll(pieces[i].subtree, below[i]);
      },
      /*minPerThread=*/2);
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (Candidate& c : pieces[i].found) out.push_back(std::move(c));
    for (Candidate& c : below[i]) out.push_back(std::move(c));
  }
}

json::LineEnd forEachLogLine(const std::string& path, size_t limit,
                             const std::function<bool(std::string_view line)>& onLine,
                             bool knownRegular) {
  if (!knownRegular) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return json::LineEnd::OpenFailed;
  }
  return json::forEachLine(path, limit, onLine);
}

std::string cutPreview(std::string_view line, long max) {
  if (max < 0 || line.size() <= static_cast<size_t>(max)) return std::string(line);
  const size_t keep = max > 3 ? static_cast<size_t>(max - 3) : 0;
  return std::string(line.substr(0, keep)) + "...";
}

std::string dirFromLines(const std::string& path, DirFromLine rule, bool knownRegular) {
  json::Parser& parser = threadParser();
  std::string dir;
  forEachLogLine(
      path, json::kLineLimit,
      [&](std::string_view line) {
        dir = rule(line, parser);
        return dir.empty();
      },
      knownRegular);
  return dir;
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
  for (const char* at = findBytes(line.data(), line.size(), "\\u"); at != nullptr;) {
    const size_t pos = static_cast<size_t>(at - line.data());
    if (unicodeEscapeMayProduce(line, pos, needle)) return true;
    at = findBytes(at + 2, line.size() - pos - 2, "\\u");
  }
  return false;
}

}  // namespace murmex::sessions::detail
