// Every reader of agent logs fed the same bytes: the line reader, the record parser, the
// discovery readers of the three sources, the id lookup and the three transcript previews.
#include "fuzz_input.hpp"
#include "json/lines.hpp"
#include "json/record.hpp"
#include "preview/claude_preview.hpp"
#include "preview/codex_preview.hpp"
#include "preview/pi_preview.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"

using namespace murmex;

namespace {

// Checks the line reader's contract under a given limit: it never passes a blank line, and every
// line it passes is shorter than the limit. Each line is also parsed as a record and its "type"
// member is read. The callback returns false once 10000 lines have been counted.
void readRecords(const std::string& path, size_t limit) {
  json::Parser parser;
  size_t lines = 0;
  json::forEachLine(path, limit, [&](std::string_view line) {
    fuzz::check(!line.empty(), "the line reader passed a blank line");
    fuzz::check(line.size() < limit, "the line reader passed a line at its limit");
    if (auto record = parser.recordPadded(line)) (void)record->str("type");
    return ++lines < 10000;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one scratch file serves the whole process; write truncates and rewrites it for
  // every input and always returns the same path.
  static fuzz::ScratchFile file;
  const std::string& path = file.write(fuzz::asText(data, size));

  // Both limits are run, so lines that the shorter preview limit cuts are exercised as well as
  // those under the full limit.
  readRecords(path, json::kPreviewLineLimit);
  readRecords(path, json::kLineLimit);

  std::string preview = sessions::previewLine(path, sessions::kPreviewMax);
  // The preview line may exceed kPreviewMax by at most three bytes.
  fuzz::check(preview.size() <= static_cast<size_t>(sessions::kPreviewMax) + 3, "preview line too long");
  (void)sessions::extractCwdFromLog(path);
  (void)sessions::extractClaudeCwdFromLog(path);
  // Whatever the bytes, the Pi working directory must come back non-empty.
  fuzz::check(!sessions::piWorkingDirForLog(path).empty(), "empty Pi working directory");
  (void)sessions::hasSessionID(path, "0199a213-81c0-7800-8aa1-bbab2a035a53");

  (void)preview::transcriptPreview(path);
  (void)preview::claudeTranscriptPreview(path);
  (void)preview::piTranscriptPreview(path);
  // The entry count is taken before the entries are moved into activePiEntries, because the move
  // leaves entries.entries unspecified.
  auto entries = preview::readPiEntries(path);
  size_t total = entries.entries.size();
  fuzz::check(preview::activePiEntries(std::move(entries.entries)).size() <= total,
              "the active branch has more entries than the log");
  return 0;
}
