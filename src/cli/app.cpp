/*
 * Runs the command-line program. main turns argv into a ParseResult through rewriteHelp and parse,
 * then answers a version or help request directly. Otherwise it hands the result to runCommand,
 * which builds the matching command record from the parsed values and calls its run. Both parse
 * errors and command failures go through printErrorLine, which flushes stdout first so that any
 * help already printed appears before the error on stderr. The exit status is 0 on success, 1 when
 * a command fails and 80 for a parse error.
 */
#include "cli/app.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/help.hpp"
#include "cli/parser.hpp"
#include "version.hpp"

namespace murmex::cli {
namespace {

// This status covers parse errors and a missing command, keeping them apart from status 1, which
// means a command failed.
constexpr int kParseErrorStatus = 80;

void write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void printErrorLine(const std::string& message) {
  std::fflush(stdout);
  write(stderr, formatErrorLine(message));
}

// An option that was not given yields the fallback; with no --visibility given, for example, the
// value is "private".
std::string value(const ParseResult& r, std::string_view name, std::string fallback = "") {
  auto it = r.values.find(name);
  return it == r.values.end() ? fallback : it->second;
}

Result<void> runCommand(const ParseResult& r) {
  // r.command must be non-null here, which main guarantees by checking it first; any name other
  // than "login" or "config" runs the import.
  std::string_view name = r.command->name;
  if (name == "login") {
    return run(LoginCmd{value(r, "config"), value(r, "host"), value(r, "label"), r.values.contains("no-browser"),
                        r.positional});
  }
  if (name == "config") return run(ConfigCmd{value(r, "config")});
  return run(ImportCmd{value(r, "config"), value(r, "source"), value(r, "path"), value(r, "visibility", "private"),
                       value(r, "title"), value(r, "host"), value(r, "match"), value(r, "picker", "tui"),
                       r.values.contains("all"), r.positional});
}

}  // namespace

std::string formatErrorLine(std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  const std::string prefix = std::string(kAppName) + ": error: ";
  std::string out;
  size_t start = 0;
  // A do-while, so an empty message still produces one line holding the prefix alone. For "a\nb"
  // the output is the prefix followed by "a", then "b" on its own line, indented by spaces to the
  // prefix's width.
  do {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    out += (start == 0 ? prefix : std::string(prefix.size(), ' ')) + message.substr(start, end - start) + "\n";
    start = end + 1;
  } while (start <= message.size());
  return out;
}

int main(int argc, char** argv) {
  // argv[0] is skipped when it is present; with argc 0 the argument list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParseResult r = parse(rewriteHelp(std::move(args)));
  if (r.version) {
    write(stdout, std::string(kVersion) + "\n");
    return 0;
  }
  if (r.help) {
    write(stdout, renderHelp(r.command, helpWidth()));
    return 0;
  }
  // With no command and no error, an error is supplied here, so a bare invocation prints the help
  // and this message and exits with status 80.
  if (r.error.empty() && !r.command) r.error = "expected one of \"login\", \"config\", \"import\"";
  if (!r.error.empty()) {
    write(stdout, renderHelp(r.command, helpWidth()) + "\n");
    printErrorLine(r.error);
    return kParseErrorStatus;
  }
  if (auto result = runCommand(r); !result) {
    printErrorLine(result.error().message);
    return 1;
  }
  return 0;
}

}  // namespace murmex::cli
