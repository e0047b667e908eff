/*
 * Turns the manual page source, the printed --help text and the zsh and fish completion scripts
 * into plain maps and rows that the docs tests compare with the grammar table. Each parser splits
 * its input with lines() and walks it once as a small state machine, keeping the current section
 * and what the next line is taken to be. Troff text is passed through unescapeTroff before it is
 * stored. The compiled regexes are function-local statics, so each is built once and reused.
 */
#include "doc_support.hpp"

#include <regex>
#include <sstream>

namespace murmex::testing {
namespace {

// getline drops each '\n', a last line without one is still kept, and empty text gives no lines at
// all.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Strips one pair of quotes only when both ends have one: "\"OPTIONS\"" becomes OPTIONS, while a
// lone "\"" of size 1 is returned as it is.
std::string unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Joins the lines of one paragraph with single spaces; empty pieces are skipped, so they add no
// doubled spaces.
void appendWords(std::string& to, std::string_view text) {
  if (text.empty()) return;
  if (!to.empty()) to += ' ';
  to += text;
}

// Trims only spaces, not tabs; an all-space string gives "", and inner runs stay, so "  -s    x "
// becomes "-s    x".
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e + 1 - b));
}

}  // namespace

std::string unescapeTroff(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backslash as the last character has nothing to escape and is copied as it is.
    if (line[i] != '\\' || i + 1 >= line.size()) {
      out += line[i];
      continue;
    }
    char next = line[i + 1];
    // The i += 2 and the loop's ++i together skip three characters, so "\fB\-\-source\fR" becomes
    // "--source"; a bare "\f" at the end falls through to the last branch and keeps the f.
    if (next == 'f' && i + 2 < line.size()) {
      i += 2;  // \fB, \fI, \fR, \fP
    } else if (next == '-') {
      out += '-';
      ++i;
    } else if (line.substr(i, 4) == "\\(dq") {
      out += '"';
      i += 3;
    } else {
      out += next;
      ++i;
    }
  }
  return out;
}

std::map<std::string, ManSection> parseManPage(std::string_view source) {
  std::map<std::string, ManSection> sections;
  std::string sh;
  ManSection* current = nullptr;
  enum class Expect { Description, Entry, Help, Other } expect = Expect::Other;
  for (const auto& raw : lines(source)) {
    // Only OPTIONS is collected, under the key ""; every other .SH sets current to null, so its
    // text is ignored until a .SS under COMMANDS.
    if (raw.starts_with(".SH ")) {
      sh = unquote(raw.substr(4));
      current = sh == "OPTIONS" ? &sections[""] : nullptr;
      expect = Expect::Other;
    } else if (raw.starts_with(".SS ") && sh == "COMMANDS") {
      std::string heading = unquote(raw.substr(4));
      // The key is the heading up to its first space: "import [<session-id>] [flags]" files under
      // "import". A repeated heading reuses the same section and appends to it.
      current = &sections[heading.substr(0, heading.find(' '))];
      current->heading = heading;
      expect = Expect::Description;
    } else if (raw.starts_with(".TP")) {
      // After .TP the next text line is a row's left column, but only inside a collected section.
      expect = current ? Expect::Entry : Expect::Other;
    } else if (raw.starts_with(".")) {
      // Any other request ends a row's help, so later text is not glued onto the last row. In a
      // description, a request contributes the text after its first space: ".B murmex" adds
      // "murmex".
      if (expect == Expect::Help) expect = Expect::Other;
      if (expect == Expect::Description && current) appendWords(current->description, unescapeTroff(raw.substr(raw.find(' ') + 1)));
    } else if (current && expect == Expect::Entry) {
      current->rows.push_back({unescapeTroff(raw), ""});
      expect = Expect::Help;
    } else if (current && expect == Expect::Help) {
      appendWords(current->rows.back().help, unescapeTroff(raw));
    } else if (current && expect == Expect::Description) {
      appendWords(current->description, unescapeTroff(raw));
    }
  }
  return sections;
}

// Rows are read only after an "Arguments:" or "Flags:" line. The first unindented line seen
// outside rows becomes the description. A blank line keeps rows open; a non-empty unindented line
// closes them.
PrintedHelp parseHelp(std::string_view text) {
  PrintedHelp help;
  bool inRows = false;
  for (const auto& line : lines(text)) {
    if (line.starts_with("Usage: ")) {
      help.usage = line.substr(7);
    } else if (line == "Arguments:" || line == "Flags:") {
      inRows = true;
    } else if (line.empty() || !line.starts_with("  ")) {
      if (!inRows && !line.empty() && help.description.empty()) help.description = line;
      if (!line.empty()) inRows = false;
    } else if (inRows) {
      std::string body = trim(line);
      // The columns are split at the first run of four spaces: "  -s, --source=STRING    Source"
      // gives "-s, --source=STRING" and "Source". With no such gap, the help is empty.
      size_t gap = body.find("    ");
      help.rows.push_back({trim(body.substr(0, gap)), gap == std::string::npos ? "" : trim(body.substr(gap))});
    }
  }
  return help;
}

std::map<std::string, FlagHelp> parseZshSpecs(std::string_view source) {
  static const std::regex function(R"(^_murmex_(\w+)\(\))");
  static const std::regex rootSpecs(R"(^_murmex_root_specs=\()");
  static const std::regex flagEntry(R"('(?:\([^)]*\))?(--?[A-Za-z][A-Za-z-]*)[+=]?\[([^\]]*)\])");
  std::map<std::string, FlagHelp> sections;
  // A header line switches the section, and it stays in force for the following lines until the
  // next header.
  std::string section = "-";  // lines outside the known places are not read
  for (const auto& line : lines(source)) {
    std::smatch m;
    // "_murmex_import()" selects "import", and the root specs array selects "". The plain
    // "_murmex()" function switches reading off again.
    if (std::regex_search(line, m, function)) section = m[1];
    else if (std::regex_search(line, rootSpecs)) section = "";
    else if (line.starts_with("_murmex()")) section = "-";
    if (section == "-") continue;
    // Every spec on a line is taken: '(-s)--source=[Source to import]' gives "--source" -> "Source
    // to import". A repeated flag keeps its last help.
    for (auto it = std::sregex_iterator(line.begin(), line.end(), flagEntry); it != std::sregex_iterator(); ++it)
      sections[section][(*it)[1]] = (*it)[2];
  }
  return sections;
}

std::map<std::string, FlagHelp> parseFishCompletions(std::string_view source) {
  static const std::regex condition(R"(-n '__fish_seen_subcommand_from (\w+)')");
  static const std::regex shortName(R"( -s (\w))");
  static const std::regex longName(R"( -l ([\w-]+))");
  static const std::regex description(R"( -d '([^']*)')");
  std::map<std::string, FlagHelp> sections;
  for (const auto& line : lines(source)) {
    if (!line.starts_with("complete -c murmex ")) continue;
    std::smatch s, l, d, c;
    bool hasShort = std::regex_search(line, s, shortName);
    bool hasLong = std::regex_search(line, l, longName);
    // Lines that complete subcommand names carry no -s or -l and are skipped.
    if (!hasShort && !hasLong) continue;
    std::string section = std::regex_search(line, c, condition) ? std::string(c[1]) : "";
    std::string help = std::regex_search(line, d, description) ? std::string(d[1]) : "";
    // One line can give both forms with the same help: "-n '__fish_seen_subcommand_from import' -s
    // s -l source -d 'Source'" fills "-s" and "--source" under "import".
    if (hasShort) sections[section]["-" + std::string(s[1])] = help;
    if (hasLong) sections[section]["--" + std::string(l[1])] = help;
  }
  return sections;
}

}  // namespace murmex::testing
