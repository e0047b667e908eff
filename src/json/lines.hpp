#pragma once
// The one JSON Lines reader behind every reader of agent logs.
//
// Lines end at "\n"; a "\r" before it is dropped; a last line without "\n" counts. Each line is
// trimmed of Unicode white space and skipped when nothing is left. The buffer starts at 64 KiB
// and grows up to `limit`; a line whose bytes before its "\n" reach `limit` ends the reading
// as if the file ended there (LineEnd::TooLong). The file is closed before the reader returns.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace murmex::json {

inline constexpr size_t kPreviewLineLimit = 1u << 20;  // 1 MiB
inline constexpr size_t kLineLimit = 2u << 20;         // 2 MiB

enum class LineEnd {
  EndOfFile,   // every line was read
  Stopped,     // the callback asked to stop
  TooLong,     // a line reached the limit; the lines after it were not read
  ReadError,   // reading failed part-way
  OpenFailed,  // the file could not be opened, or is a pipe or device (nothing was read)
};

// Calls `onLine` with each trimmed, non-blank line. The view stays valid until the callback
// returns and has simdjson::SIMDJSON_PADDING readable bytes after its end, so it can be parsed
// in place with Parser::parsePadded. Return false from the callback to stop.
LineEnd forEachLine(const std::string& path, size_t limit,
                    const std::function<bool(std::string_view line)>& onLine);

}  // namespace murmex::json
