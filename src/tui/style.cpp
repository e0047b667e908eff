/*
 * Builds SGR-styled terminal text and measures it. colorsEnabled decides whether colours are
 * emitted, from an override or from the environment read once. sgr composes the escape for a set
 * of attributes. Style::render styles each line separately, then pads and optionally frames the
 * block. The width helpers skip SGR sequences, so styled lines can be measured, cut and joined
 * side by side.
 */
#include "tui/style.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "text/width.hpp"

namespace murmex::tui {

namespace {

// Set by setColorsEnabled; once set, it takes precedence over the environment.
std::optional<bool>& colorOverride() {
  static std::optional<bool> value;
  return value;
}

// A non-empty NO_COLOR turns colours off, and so does TERM=dumb. An unset TERM leaves them on.
bool colorsFromEnvironment() {
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return false;
  // CLICOLOR_FORCE asks for colours even where the terminal looks incapable; NO_COLOR still wins.
  const char* force = std::getenv("CLICOLOR_FORCE");
  // CLICOLOR_FORCE set to "0" does not force colours.
  if (force != nullptr && *force != '\0' && std::string_view(force) != "0") return true;
  const char* term = std::getenv("TERM");
  return !(term != nullptr && std::string_view(term) == "dumb");
}

// Indexes 0–7 map to 30–37 and 8–15 to 90–97, so 8 gives 90. Anything higher uses the 256-colour
// form "38;5;n".
std::string colorCode(int index) {
  if (index < 8) return std::to_string(30 + index);
  if (index < 16) return std::to_string(90 + index - 8);
  return "38;5;" + std::to_string(index);
}

std::string spaces(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Length of the SGR sequence starting at s[i], or 0 when there is none.
size_t sgrLength(std::string_view s, size_t i) {
  // Only ESC [ followed by digits and semicolons and ending in 'm' counts; "\x1b[1;4m" gives 6.
  // Other escapes are treated as text.
  if (s[i] != '\x1b' || i + 1 >= s.size() || s[i + 1] != '[') return 0;
  size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
  return (j < s.size() && s[j] == 'm') ? j + 1 - i : 0;
}

}  // namespace

bool colorsEnabled() {
  if (colorOverride()) return *colorOverride();
  // The environment is read once per process; later changes to it are not seen.
  static const bool fromEnv = colorsFromEnvironment();
  return fromEnv;
}

void setColorsEnabled(bool on) { colorOverride() = on; }

Border normalBorder() { return Border{"┌", "─", "┐", "│", "│", "└", "─", "┘"}; }

// Codes go in the order bold, underline, reverse, colour, so sgr(true, true, false, -1) gives
// "\x1b[1;7m". With nothing to set the result is empty, and callers then add no reset.
std::string sgr(bool bold, bool reverse, bool underline, int foreground) {
  std::string codes;
  auto add = [&](std::string_view c) {
    if (!codes.empty()) codes += ';';
    codes += c;
  };
  if (bold) add("1");
  if (underline) add("4");
  if (reverse) add("7");
  if (foreground >= 0 && colorsEnabled()) add(colorCode(foreground));
  return codes.empty() ? std::string() : "\x1b[" + codes + "m";
}

std::string Style::render(std::string_view text) const {
  auto lines = splitLines(text);
  std::string open = sgr(bold, reverse, underline, foreground);
  if (!open.empty()) {
    for (auto& line : lines) {
      // Each line is opened and reset on its own, so a style never spans a newline; empty lines
      // stay unstyled.
      if (!line.empty()) line = open + line + std::string(kReset);
    }
  }
  bool framed = hasBorder || padTop || padRight || padBottom || padLeft;
  if (!framed) return joinLines(lines);

  // Every line is padded to the widest line's visible width, so the frame's right edge lines up.
  int inner = 0;
  for (auto& line : lines) inner = std::max(inner, visibleWidth(line));
  std::vector<std::string> body;
  for (int i = 0; i < padTop; ++i) body.push_back(spaces(padLeft + inner + padRight));
  for (auto& line : lines) {
    body.push_back(spaces(padLeft) + line + spaces(inner - visibleWidth(line) + padRight));
  }
  for (int i = 0; i < padBottom; ++i) body.push_back(spaces(padLeft + inner + padRight));
  if (!hasBorder) return joinLines(body);

  std::string on = sgr(false, false, false, borderForeground);
  std::string off = on.empty() ? std::string() : std::string(kReset);
  auto edge = [&](std::string_view s) { return on + std::string(s) + off; };
  int span = padLeft + inner + padRight;
  std::vector<std::string> out;
  out.push_back(edge(std::string(border.topLeft) + repeat(border.top, span) +
                     std::string(border.topRight)));
  for (auto& line : body) out.push_back(edge(border.left) + line + edge(border.right));
  out.push_back(edge(std::string(border.bottomLeft) + repeat(border.bottom, span) +
                     std::string(border.bottomRight)));
  return joinLines(out);
}

// Always returns at least one line: "" gives one empty line and "a\n" gives "a" and "".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

int visibleWidth(std::string_view styled) {
  // Text with no ESC skips the copy that stripSgr makes.
  if (styled.find('\x1b') == std::string_view::npos) return text::displayWidth(styled);
  return text::displayWidth(stripSgr(styled));
}

std::string stripSgr(std::string_view styled) {
  std::string out;
  out.reserve(styled.size());
  for (size_t i = 0; i < styled.size();) {
    size_t n = sgrLength(styled, i);
    if (n) {
      i += n;
    } else {
      out += styled[i++];
    }
  }
  return out;
}

// SGR sequences are copied through without using width, while text runs are cut to the columns
// left. Copying stops at the first run that had to be cut. When the last sequence copied was not a
// reset, one is appended so the style does not leak past the cut.
std::string cutStyled(std::string_view styled, int width) {
  std::string out;
  int used = 0;
  bool styledOpen = false;
  size_t i = 0;
  while (i < styled.size()) {
    size_t n = sgrLength(styled, i);
    if (n) {
      out.append(styled.substr(i, n));
      styledOpen = styled.substr(i, n) != kReset;
      i += n;
      continue;
    }
    size_t next = styled.find('\x1b', i);
    std::string_view run = styled.substr(i, next == std::string_view::npos ? next : next - i);
    if (run.empty()) {  // a stray ESC: never emitted by styles, drop it
      ++i;
      continue;
    }
    std::string_view fit = text::cutToWidth(run, width - used);
    out.append(fit);
    used += text::displayWidth(fit);
    if (fit.size() < run.size()) break;
    i += run.size();
  }
  if (styledOpen) out += kReset;
  return out;
}

// Every block but the last is padded on the right to its widest line. Shorter blocks get empty
// rows at the bottom, so rows stay aligned.
std::string joinHorizontal(const std::vector<std::string>& blocks) {
  std::vector<std::vector<std::string>> split;
  std::vector<int> widths;
  size_t height = 0;
  for (auto& block : blocks) {
    split.push_back(splitLines(block));
    int w = 0;
    for (auto& line : split.back()) w = std::max(w, visibleWidth(line));
    widths.push_back(w);
    height = std::max(height, split.back().size());
  }
  std::vector<std::string> out(height);
  for (size_t b = 0; b < split.size(); ++b) {
    bool last = b + 1 == split.size();
    for (size_t row = 0; row < height; ++row) {
      std::string_view line = row < split[b].size() ? std::string_view(split[b][row]) : "";
      out[row] += line;
      if (!last) out[row] += spaces(widths[b] - visibleWidth(line));
    }
  }
  return joinLines(out);
}

std::string_view trimBlank(std::string_view text) {
  // Only spaces and newlines are trimmed; text made only of them gives an empty view.
  size_t begin = text.find_first_not_of(" \n");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \n");
  return text.substr(begin, end + 1 - begin);
}

}  // namespace murmex::tui
