/*
 * Renders help text for the root or for one command from the grammar tables, and reads the
 * terminal width used to wrap it. renderHelp builds the text top to bottom in one string: a usage
 * line, a wrapped description, then sections where twoColumns aligns flag or argument names
 * against their wrapped help. rightTrimLines runs last over the whole result. helpWidth only
 * supplies the width a caller passes in.
 */
#include "cli/help.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <vector>

namespace murmex::cli {
namespace {

// Spaces between the widest short-enough left entry and its help column.
constexpr size_t kColumnGap = 4;
constexpr std::string_view kIndent = "  ";

// Greedy word wrap; a word longer than the width stands on a line of its own.
std::vector<std::string> wrap(std::string_view text, long width) {
  // Starts with one empty line, so the result is never empty: twoColumns reads lines[0] even when
  // the help text is empty.
  std::vector<std::string> lines{""};
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view word = text.substr(i, j - i);
    i = j;
    if (word.empty()) continue;
    std::string& line = lines.back();
    // The first word of a line is taken whatever its length, so with a width of zero or below
    // every word ends up on its own line.
    if (line.empty()) line = word;
    else if (static_cast<long>(line.size() + 1 + word.size()) <= width) line += " " + std::string(word);
    else lines.emplace_back(word);
  }
  return lines;
}

std::string summary(const CommandSpec& c) {
  std::string s(c.name);
  if (c.positional) s += " [<" + std::string(c.positional->name) + ">]";
  return s + " [flags]";
}

std::string flagEntry(const FlagSpec& f) {
  // An entry without a short name is padded with four spaces, the width of "-s, ", so all long
  // names line up.
  std::string s = f.shortName ? std::string("-") + f.shortName + ", " : "    ";
  s += "--" + std::string(f.longName);
  // A value flag shows its default as the placeholder, e.g. a default of auto gives --name="auto";
  // without a default it shows =STRING.
  if (!f.isBool) s += f.defaultValue.empty() ? "=STRING" : "=\"" + std::string(f.defaultValue) + "\"";
  return s;
}

using Row = std::pair<std::string, std::string_view>;  // an empty row prints a blank line

void twoColumns(std::string& out, const std::vector<Row>& rows, int width) {
  // Entries this long or longer don't widen the column and put all their help on the following
  // lines. At width 80 the limit is max(30, 80*375/1000 = 30) = 30; at width 120 it is 45.
  size_t maxLeft = std::max<size_t>(30, static_cast<size_t>(std::max(width, 0)) * 375 / 1000);
  size_t leftSize = 0;
  for (const auto& [left, help] : rows)
    if (left.size() < maxLeft) leftSize = std::max(leftSize, left.size());
  std::string offset(leftSize + kColumnGap, ' ');
  // Can be zero or negative on narrow widths; wrap then breaks at every word.
  long helpWidth = width - static_cast<long>(kIndent.size() + leftSize + kColumnGap);
  for (const auto& [left, help] : rows) {
    if (left.empty()) {
      out += "\n";
      continue;
    }
    auto lines = wrap(help, helpWidth);
    std::string first(kIndent);
    first += left;
    size_t next = 0;
    if (left.size() < maxLeft) {
      // Pads to the common column: with leftSize 20, a 12-character entry gets 8 + 4 spaces before
      // its first help line.
      first += std::string(leftSize - left.size() + kColumnGap, ' ') + lines[0];
      next = 1;
    }
    out += first + "\n";
    // Continuation lines, and every help line of an over-long entry, start at the help column.
    for (; next < lines.size(); ++next) out += std::string(kIndent) + offset + lines[next] + "\n";
  }
}

void flagsSection(std::string& out, const CommandSpec* command, int width) {
  std::vector<Row> rows;
  for (const auto& f : rootFlags()) rows.emplace_back(flagEntry(f), f.help);
  if (command) {
    // A blank row separates the root flags from the command's own flags.
    rows.emplace_back("", "");
    for (const auto& f : command->flags) rows.emplace_back(flagEntry(f), f.help);
  }
  out += "\nFlags:\n";
  twoColumns(out, rows, width);
}

void paragraph(std::string& out, std::string_view text, std::string_view indent, int width) {
  for (const auto& line : wrap(text, width - static_cast<long>(indent.size())))
    out += std::string(indent) + line + "\n";
}

// Strips trailing spaces from each line: twoColumns pads before an empty help string and paragraph
// indents an empty text, both leaving spaces at a line's end.
std::string rightTrimLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line(text.data() + start, end - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    out.append(line).push_back('\n');
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string renderHelp(const CommandSpec* command, int width) {
  std::string out = "Usage: " + std::string(kAppName);
  if (!command) {
    out += " <command> [flags]\n";
    flagsSection(out, nullptr, width);
    out += "\nCommands:\n";
    bool first = true;
    for (const auto& c : commands()) {
      if (!first) out += "\n";
      first = false;
      out += "  " + summary(c) + "\n";
      paragraph(out, c.help, "    ", width);
    }
    out += "\nRun \"" + std::string(kAppName) + " <command> --help\" for more information on a command.\n";
    return rightTrimLines(out);
  }
  out += " " + summary(*command) + "\n\n";
  paragraph(out, command->help, "", width);
  if (command->positional) {
    out += "\nArguments:\n";
    twoColumns(out, {{"[<" + std::string(command->positional->name) + ">]", command->positional->help}}, width);
  }
  flagsSection(out, command, width);
  return rightTrimLines(out);
}

int helpWidth() {
  // Accepted only when the whole value parses as an int, so "80x" or "wide" fall through to the
  // terminal query; a negative number is returned as it is.
  if (const char* columns = std::getenv("COLUMNS")) {
    std::string_view s(columns);
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return value;
  }
  winsize ws{};
  // Fails when standard output is not a terminal, which leaves the fallback of 80.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace murmex::cli
