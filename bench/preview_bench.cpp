// Runs one transcript preview on a log, for timing with hyperfine against reference commands.
//   preview_bench codex|claude|pi PATH
// and, to see where the time of a preview goes:
//   preview_bench lines PATH   only the line reader
//   preview_bench parse PATH   the line reader and a JSON parse of every line
// Prints the preview's size in bytes and lines, so the work cannot be skipped.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview_bench codex|claude|pi|lines|parse PATH\n");
    return 2;
  }
  std::string source = argv[1], path = argv[2], preview;
  if (source == "codex") preview = murmex::preview::transcriptPreview(path);
  else if (source == "claude") preview = murmex::preview::claudeTranscriptPreview(path);
  else if (source == "pi") preview = murmex::preview::piTranscriptPreview(path);
  else if (source == "lines" || source == "parse") preview = readingOnly(path, source == "parse");
  else {
    std::fprintf(stderr, "unknown source: %s\n", source.c_str());
    return 2;
  }
  auto lines = std::count(preview.begin(), preview.end(), '\n');
  std::printf("%zu bytes, %ld line feeds\n", preview.size(), static_cast<long>(lines));
  return 0;
}
