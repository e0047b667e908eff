/*
 * Parses command-line tokens against the grammar tables into a ParseResult and builds "did you
 * mean" hints for unknown flags and commands. parse walks the tokens once: flag tokens go to
 * parseFlag, which may advance the shared index past a value; the first other token names the
 * command and the next fills the positional; the first error ends the walk. Flags are looked up in
 * the root table and, once a command is known, in its table too, so a command's own flags are
 * accepted only after the command name.
 */
#include "cli/parser.hpp"

#include <algorithm>

namespace murmex::cli {
namespace {

// A short name, when given, decides the match; otherwise the long name does. Root flags are
// searched first, so they win over a command flag with the same name.
const FlagSpec* findFlag(const CommandSpec* command, std::string_view longName, char shortName) {
  auto matches = [&](const FlagSpec& f) {
    return shortName ? f.shortName == shortName : f.longName == longName;
  };
  for (const auto& f : rootFlags())
    if (matches(f)) return &f;
  if (command)
    for (const auto& f : command->flags)
      if (matches(f)) return &f;
  return nullptr;
}

std::vector<std::string> knownFlagNames(const CommandSpec* command) {
  std::vector<std::string> names;
  // Prefixed with "--" so they compare against the flag as the user typed it.
  for (const auto& f : rootFlags()) names.push_back("--" + std::string(f.longName));
  if (command)
    for (const auto& f : command->flags) names.push_back("--" + std::string(f.longName));
  return names;
}

std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  for (const auto& c : commands()) names.emplace_back(c.name);
  return names;
}

std::string withSuggestions(std::string message, std::string_view typed, const std::vector<std::string>& known) {
  auto close = suggestions(typed, known);
  if (close.empty()) return message;
  std::string quoted;
  for (const auto& name : close) quoted += (quoted.empty() ? "\"" : ", \"") + name + "\"";
  return message + (close.size() == 1 ? ", did you mean " : ", did you mean one of ") + quoted + "?";
}

size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Single-row edit distance: diagonal holds the previous row's value at j-1 before it is
    // overwritten. "lgoin" against "login" gives 2.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Handles one flag token at args[i]; may consume the next argument as its value.
void parseFlag(const std::vector<std::string>& args, size_t& i, ParseResult& r) {
  std::string_view token = args[i];
  std::string shown;
  std::string_view longName;
  char shortName = 0;
  std::optional<std::string> inlineValue;
  if (token.starts_with("--")) {
    std::string_view body = token.substr(2);
    size_t eq = body.find('=');
    longName = body.substr(0, eq);
    // "--source=" gives an empty but present value; with no "=" the value must come from the next
    // argument.
    if (eq != std::string_view::npos) inlineValue = std::string(body.substr(eq + 1));
    shown = "--" + std::string(longName);
  } else {
    // "-spi" and "-s=pi" both give "pi"; a bare "-s" takes the next argument; "-s=" gives an empty
    // value.
    shortName = token[1];
    std::string_view rest = token.substr(2);
    if (rest.starts_with("=")) rest.remove_prefix(1);
    if (token.size() > 2) inlineValue = std::string(rest);
    shown = std::string("-") + shortName;
  }

  const FlagSpec* flag = findFlag(r.command, longName, shortName);
  if (!flag) {
    // The typed name keeps its dashes, so "--sorce" is within distance 1 of "--source".
    r.error = withSuggestions("unknown flag " + shown, shown, knownFlagNames(r.command));
    return;
  }
  std::string name(flag->longName);
  if (flag->isBool) {
    if (inlineValue) {
      r.error = "flag --" + name + " does not take a value";
      return;
    }
    // help and version set their own fields and are never stored in values.
    if (name == "help") r.help = true;
    else if (name == "version") r.version = true;
    else r.values[name] = "true";
    return;
  }
  if (!inlineValue) {
    if (i + 1 >= args.size()) {
      r.error = "flag --" + name + " needs a value";
      return;
    }
    // The next argument is taken as the value even when it starts with "-".
    inlineValue = args[++i];
  }
  r.values[name] = *inlineValue;
}

}  // namespace

std::vector<std::string> rewriteHelp(std::vector<std::string> args) {
  if (args.empty() || args[0] != "help") return args;
  // Arguments after the command name are dropped: "help import --x" becomes {"import", "--help"}.
  if (args.size() == 1) return {"--help"};
  return {args[1], "--help"};
}

ParseResult parse(const std::vector<std::string>& args) {
  ParseResult r;
  bool flagsEnded = false;
  bool positionalSeen = false;
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    const std::string& token = args[i];
    // Only the first "--" ends the flags; a later one is treated as a command name or positional.
    if (!flagsEnded && token == "--") {
      flagsEnded = true;
      continue;
    }
    // A lone "-" is not a flag and falls through as an ordinary token.
    if (!flagsEnded && token.size() > 1 && token[0] == '-') {
      parseFlag(args, i, r);
      continue;
    }
    if (!r.command) {
      r.command = findCommand(token);
      if (!r.command) r.error = withSuggestions("unexpected argument " + token, token, commandNames());
      continue;
    }
    // Only one positional is accepted; a second non-flag token is an error.
    if (r.command->positional && !positionalSeen) {
      r.positional = token;
      positionalSeen = true;
      continue;
    }
    r.error = "unexpected argument " + token;
  }
  return r;
}

std::vector<std::string> suggestions(std::string_view typed, const std::vector<std::string>& known) {
  std::vector<std::string> close;
  for (const auto& name : known)
    if (std::string_view(name).starts_with(typed) || editDistance(typed, name) < 3) close.push_back(name);
  return close;
}

}  // namespace murmex::cli
