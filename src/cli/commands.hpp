#pragma once
// The command records filled by the parser, and their Run operations.
#include <string>

#include "error.hpp"

namespace murmex::cli {

struct LoginCmd {
  std::string ConfigPath;
  std::string Host;
  std::string Label;
  bool NoBrowser = false;
  std::string Code;  // optional positional <code>
};

struct ConfigCmd {
  std::string ConfigPath;
};

struct ImportCmd {
  std::string ConfigPath;
  std::string Source;
  std::string Path;
  std::string Visibility = "private";
  std::string Title;
  std::string Host;
  std::string Match;
  std::string Picker = "tui";
  bool All = false;
  std::string SessionID;  // optional positional <session-id>
};

Result<void> run(const LoginCmd& cmd);
Result<void> run(const ConfigCmd& cmd);
Result<void> run(const ImportCmd& cmd);

}  // namespace murmex::cli
