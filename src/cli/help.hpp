#pragma once
#include <string>

#include "cli/grammar.hpp"

namespace murmex::cli {

// The help of the root (command == nullptr) or of a command, wrapped at `width` columns.
std::string renderHelp(const CommandSpec* command, int width);

// COLUMNS when it holds an integer, else the terminal width of standard output, else 80.
int helpWidth();

}  // namespace murmex::cli
