#pragma once

namespace murmex::cli {

// Process entry: parses the arguments, runs the command, prints help, the version or the
// error line, and returns the exit status (0, 1 or 80).
int main(int argc, char** argv);

}  // namespace murmex::cli
