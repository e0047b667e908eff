// Runs the real pickers on a fixed list, for the end-to-end tests through a pseudo-terminal.
// (No ZWJ sequences here: the emulator the tests read the screen with drops the rest of a
// write at a zero-width joiner; their width is covered by the unit tests.)
//   picker_driver logs [count]   the log picker on three fixture logs plus filler entries
//   picker_driver choice         the choice picker on the three import sources
// Prints "selected: <value>" (exit 0) or "error: <message>" (exit 1) after the picker ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pickers/choice_picker.hpp"
#include "pickers/log_picker.hpp"

namespace {

using murmex::sessions::LogFile;

// Text that would wreck a terminal if drawn raw: clear screen, cursor home, colour, window
// title, clipboard write, a forged end of bracketed paste, an 8-bit CSI.
const std::string kNasty =
    "\x1b[2J\x1b[H\x1b[31mred\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[201~\xC2\x9b" "5A";

std::vector<LogFile> fixtureLogs(int count) {
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1741338300));
  std::vector<LogFile> logs{
      {"/fixture/alpha.jsonl", "alpha.jsonl", "/work/alpha", at, "fix the parser"},
      {"/fixture/beta.jsonl", "beta.jsonl", "/work/日本語/👍🏽/🇺🇸/cafe\xCC\x81\tx", at, "write docs"},
      {"/fixture/evil.jsonl", "evil.jsonl", "/work/" + kNasty, at, kNasty},
  };
  for (int i = 3; i < count; ++i) {
    std::string n = std::to_string(i);
    logs.push_back({"/fixture/filler-" + n + ".jsonl", "filler-" + n + ".jsonl", "/work/filler-" + n, at, ""});
  }
  return logs;
}

std::string fixturePreview(const std::string& path) {
  if (path == "/fixture/alpha.jsonl") return "user: hello alpha\nassistant: hi there";
  if (path == "/fixture/beta.jsonl") return "user: 日本語\tcolumns\nassistant: 👍🏽 e\xCC\x81 🇯🇵 done";
  if (path == "/fixture/evil.jsonl") return "user: " + kNasty + "\nassistant: still here";
  return "";
}

int report(const murmex::Result<std::string>& result) {
  if (!result) {
    std::printf("error: %s\n", result.error().message.c_str());
    return 1;
  }
  std::printf("selected: %s\n", result->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "logs";
  if (mode == "choice") {
    return report(murmex::pickers::pickChoiceWithTerminalUI(
        {{"codex", "Codex", "Select from local sessions"},
         {"claude", "Claude Code", "Select from local sessions"},
         {"pi", "Pi", "Select from local sessions"}},
        "Select import source"));
  }
  int count = argc > 2 ? std::atoi(argv[2]) : 3;
  return report(murmex::pickers::pickWithTerminalUI(fixtureLogs(count), fixturePreview));
}
