#pragma once
// Readers for the manual page source, the printed help and the completion files, so that the
// tests can hold each of them against the grammar table.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murmex::testing {

// One two-column row: "-c, --config=STRING" and its help text.
struct Row {
  std::string left;
  std::string help;
  bool operator==(const Row&) const = default;
};

// A section of the manual page (the global options, or one command).
struct ManSection {
  std::string heading;      // the .SS text: "import [<session-id>] [flags]"; empty for the options
  std::string description;  // the paragraph after the heading, escapes removed
  std::vector<Row> rows;    // the .TP entries in order
};

// Sections by command name; "" holds the global options.
std::map<std::string, ManSection> parseManPage(std::string_view source);

// Troff font changes, "\-" and "\(dq" turned into plain text.
std::string unescapeTroff(std::string_view line);

// The help as printed: the usage summary, the description and the rows of
// "Arguments:" and "Flags:" in order.
struct PrintedHelp {
  std::string usage;
  std::string description;
  std::vector<Row> rows;
};
PrintedHelp parseHelp(std::string_view text);

// A completion file's flags for one command: flag form ("-s", "--source") -> help text.
using FlagHelp = std::map<std::string, std::string>;
// zsh: sections named by the function (_murmex_import -> "import") or "" for the root specs.
std::map<std::string, FlagHelp> parseZshSpecs(std::string_view source);
// fish: sections by the subcommand of the condition; "" for lines without one.
std::map<std::string, FlagHelp> parseFishCompletions(std::string_view source);

}  // namespace murmex::testing
