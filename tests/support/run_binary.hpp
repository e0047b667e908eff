#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murmex::testing {

// How to run the built binary in an end-to-end test. The environment is exactly `env`
// (nothing is inherited), so a test states every variable it depends on.
struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string stdinText;
  std::optional<std::string> cwd;
  std::string binary = MURMEX_BINARY;
  std::chrono::milliseconds timeout{20000};
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;      // exit status, or -1 when killed by a signal
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
};

RunResult run(const RunOptions& options);

// A baseline environment for a run: HOME, a PATH with the system directories, COLUMNS=80.
std::map<std::string, std::string> baseEnv(const std::string& home);

}  // namespace murmex::testing
