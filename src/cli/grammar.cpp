/*
 * Declares the command-line grammar as constant tables: the root flags, one flag list per command,
 * and three commands, two of which take an optional positional argument. rootFlags and commands
 * expose the tables as spans over static arrays. findCommand looks a command up by exact name and
 * returns nullptr when none matches. The returned pointers and spans refer to static storage, so
 * they stay valid for the life of the program.
 */
#include "cli/grammar.hpp"

#include <array>

namespace murmex::cli {
namespace {

// Shared by login, config and import, so all three declare the same -c/--config flag.
constexpr FlagSpec kConfigFlag{'c', "config", false, "path to config file", ""};
constexpr FlagSpec kHostFlag{0, "host", false, "base URL for murmex", ""};

constexpr std::array kRootFlags{
    FlagSpec{'h', "help", true, "Show context-sensitive help.", ""},
    FlagSpec{0, "version", true, "Print version and exit", ""},
};

constexpr std::array kLoginFlags{
    kConfigFlag,
    kHostFlag,
    FlagSpec{0, "label", false, "label for the API token", ""},
    FlagSpec{0, "no-browser", true, "skip opening the browser", ""},
};

constexpr std::array kConfigFlags{kConfigFlag};

constexpr std::array kImportFlags{
    kConfigFlag,
    FlagSpec{'s', "source", false, "codex, claude, or pi", ""},
    FlagSpec{0, "path", false, "path to file", ""},
    FlagSpec{0, "visibility", false, "private, unlisted, or public", "private"},
    FlagSpec{0, "title", false, "override transcript title", ""},
    kHostFlag,
    FlagSpec{0, "match", false, "filter logs by substring", ""},
    FlagSpec{0, "picker", false, "tui or fzf", "tui"},
    FlagSpec{0, "all", true, "scan all logs", ""},
};

// The order of this array is the order commands() yields; "config" takes no positional argument.
constexpr std::array kCommands{
    CommandSpec{"login", "Authenticate and store API token", kLoginFlags, PositionalSpec{"code", "authorization code"}},
    CommandSpec{"config", "Show config values", kConfigFlags, std::nullopt},
    CommandSpec{"import", "Import a transcript", kImportFlags, PositionalSpec{"session-id", "codex session id"}},
};

}  // namespace

std::span<const FlagSpec> rootFlags() { return kRootFlags; }
std::span<const CommandSpec> commands() { return kCommands; }

// A linear scan over the three commands; an empty or unknown name returns nullptr.
const CommandSpec* findCommand(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace murmex::cli
