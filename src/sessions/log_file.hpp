#pragma once
#include <chrono>
#include <string>

namespace murmex::sessions {

// One discovered session log.
struct LogFile {
  std::string Path;     // as the walk produced it; what is uploaded and what pickers return
  std::string Name;     // last element of Path
  std::string Dir;      // the session's working directory, or "Unknown"; never empty
  std::chrono::system_clock::time_point ModTime;  // nanosecond resolution, links followed
  std::string Preview;  // first non-blank line, trimmed, at most 140 bytes
};

}  // namespace murmex::sessions
