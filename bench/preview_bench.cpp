// Runs one transcript preview on a log, for timing with hyperfine against reference commands.
//   preview_bench codex|claude|pi PATH [REPEAT]
// With REPEAT, runs the preview that many times in this process and prints the median time in
// milliseconds as "median_ms N" (the file stays in the page cache between runs).
// and, to see where the time of a preview goes:
//   preview_bench lines PATH   only the line reader
//   preview_bench parse PATH   the line reader and a JSON parse of every line
// Prints the preview's size in bytes and lines, so the work cannot be skipped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "json/lines.hpp"
#include "json/record.hpp"
#include "preview/claude_preview.hpp"
#include "preview/codex_preview.hpp"
#include "preview/pi_preview.hpp"

namespace {

// The size of the parts of a reading, as text.
std::string readingOnly(const std::string& path, bool parse) {
  murmex::json::Parser parser;
  size_t lines = 0, records = 0;
  murmex::json::forEachLine(path, murmex::json::kLineLimit, [&](std::string_view line) {
    ++lines;
    if (parse && parser.recordPadded(line)) ++records;
    return true;
  });
  return std::to_string(lines) + " lines, " + std::to_string(records) + " records\n";
}

}  // namespace

using PreviewOf = std::string (*)(const std::string&);

std::string readLines(const std::string& path) { return readingOnly(path, false); }
std::string parseLines(const std::string& path) { return readingOnly(path, true); }

PreviewOf previewFor(const std::string& source) {
  if (source == "codex") return murmex::preview::transcriptPreview;
  if (source == "claude") return murmex::preview::claudeTranscriptPreview;
  if (source == "pi") return murmex::preview::piTranscriptPreview;
  if (source == "lines") return readLines;
  if (source == "parse") return parseLines;
  return nullptr;
}

double medianMilliseconds(PreviewOf preview, const std::string& path, int repeat) {
  std::vector<double> times;
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::string text = preview(path);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (text.empty()) std::fprintf(stderr, "empty preview\n");
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: preview_bench codex|claude|pi|lines|parse PATH [REPEAT]\n");
    return 2;
  }
  std::string path = argv[2];
  PreviewOf preview = previewFor(argv[1]);
  if (preview == nullptr) {
    std::fprintf(stderr, "unknown source: %s\n", argv[1]);
    return 2;
  }
  if (argc == 4) {
    std::printf("median_ms %.3f\n", medianMilliseconds(preview, path, std::max(1, std::atoi(argv[3]))));
    return 0;
  }
  std::string text = preview(path);
  auto lines = std::count(text.begin(), text.end(), '\n');
  std::printf("%zu bytes, %ld line feeds\n", text.size(), static_cast<long>(lines));
  return 0;
}
