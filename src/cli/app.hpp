#pragma once

#include <string>

namespace murmex::cli {

// The error line: "murmex: error: " and the message's first line, further lines indented
// under it; trailing line ends dropped.
std::string formatErrorLine(std::string message);

// Process entry: parses the arguments, runs the command, prints help, the version or the
// error line, and returns the exit status (0, 1 or 80).
int main(int argc, char** argv);

}  // namespace murmex::cli
