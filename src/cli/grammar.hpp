#pragma once
// The command grammar as data: help, parsing and suggestions all read these tables.
#include <optional>
#include <span>
#include <string_view>

namespace murmex::cli {

struct FlagSpec {
  char shortName;  // 0 when none
  std::string_view longName;
  bool isBool;
  std::string_view help;
  std::string_view defaultValue;  // shown as the placeholder when not empty
};

struct PositionalSpec {
  std::string_view name;
  std::string_view help;
};

struct CommandSpec {
  std::string_view name;
  std::string_view help;
  std::span<const FlagSpec> flags;
  std::optional<PositionalSpec> positional;  // always optional on the command line
};

inline constexpr std::string_view kAppName = "murmex";

// Flags of the root group, accepted before and after any command.
std::span<const FlagSpec> rootFlags();
std::span<const CommandSpec> commands();
const CommandSpec* findCommand(std::string_view name);

}  // namespace murmex::cli
