#pragma once
// Turns the process arguments into a parse result. Pure: no printing, no environment.
//
// Flags take their value as the next argument or after "=" (--source=pi, -s pi, -spi);
// booleans take none. "--" ends the flags: what follows is positional. Short flags cannot be
// combined (every short flag takes a value).
#include <map>
#include <string>
#include <vector>

#include "cli/grammar.hpp"

namespace murmex::cli {

struct ParseResult {
  const CommandSpec* command = nullptr;  // the command reached, or none
  std::map<std::string, std::string, std::less<>> values;  // by long name; booleans hold "true"
  std::string positional;
  bool help = false;
  bool version = false;
  std::string error;  // the first parse error; parsing stops there
};

// Applies the leading `help` rewrite: `help` → --help; `help X ...` → X --help.
std::vector<std::string> rewriteHelp(std::vector<std::string> args);

ParseResult parse(const std::vector<std::string>& args);

// Known names close to `typed`: those that start with it, or within an edit distance below 3.
std::vector<std::string> suggestions(std::string_view typed, const std::vector<std::string>& known);

}  // namespace murmex::cli
