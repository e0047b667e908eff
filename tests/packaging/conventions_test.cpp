// Terminal conventions of the real programs: which environments turn the pickers' colours off
// or force them on, and the error when a picker has no terminal to open.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.hpp"
#include "temp_dir.hpp"

using namespace murmex::testing;

namespace {

const std::string kGreyBorder = "\x1b[90m";  // palette colour 8, the panes' border
const std::string kBold = "\x1b[1m";

struct ColourCase {
  std::map<std::string, std::string> env;
  bool colour;
};

void expectColours(const std::vector<ColourCase>& cases) {
  for (const auto& c : cases) {
    std::string described;
    for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
    SCOPED_TRACE("env: " + described);
    TempDir home;
    auto env = baseEnv(home.str());
    env.insert(c.env.begin(), c.env.end());
    auto result = run({.env = env, .binary = STYLE_PROBE});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find(kGreyBorder) != std::string::npos, c.colour) << result.out;
    EXPECT_NE(result.out.find(kBold), std::string::npos) << "attributes stay without colour";
    EXPECT_NE(result.out.find("┌"), std::string::npos);
  }
}

}  // namespace

TEST(Conventions, NoColorAndDumbTerminalTurnColoursOff) {
  expectColours({
      {{{"TERM", "xterm-256color"}}, true},
      {{}, true},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, true},  // only a non-empty value counts
      {{{"TERM", "dumb"}}, false},
  });
}

// The style layer reads CLICOLOR_FORCE nowhere yet; enable once it does.
TEST(Conventions, ClicolorForceTurnsColoursOnButNotOverNoColor) {
  expectColours({
      {{{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, true},
      {{{"TERM", "dumb"}, {"CLICOLOR_FORCE", "0"}}, false},
      {{{"TERM", "dumb"}, {"CLICOLOR_FORCE", ""}}, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false},
  });
}

// With no controlling terminal and standard input not a terminal, a picker cannot open one:
// the command fails with the event loop's error as its one error line, status 1.
TEST(Conventions, PickerWithoutTerminalFailsWithOneClearError) {
  TempDir home;
  home.write(".config/murmex/config.json", "{\"base_url\":\"\",\"api_token\":\"tok-1234\"}");
  home.write(".codex/sessions/2026/01/02/rollout-a.jsonl",
             "{\"type\":\"session_meta\",\"payload\":{\"id\":\"id-a\",\"cwd\":\"/w/a\"}}\n"
             "{\"type\":\"message\",\"role\":\"user\",\"content\":\"hi\"}\n");
  auto env = baseEnv(home.str());
  env["MURMEX_BASE_URL"] = "http://127.0.0.1:9";  // nothing listens; nothing must be sent anyway
  env["TERM"] = "xterm-256color";
  struct Case {
    std::vector<std::string> args;
    const char* picker;
  } cases[] = {
      {{"import", "-s", "codex"}, "log picker"},
      {{"import", "--source", "codex", "--picker", "auto"}, "log picker"},
      {{"import"}, "choice picker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picker);
    // run() starts the binary in a new session (no controlling terminal), stdin a pipe.
    auto result = run({.args = c.args, .env = env, .stdinText = "q\n"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "murmex: error: could not open a new TTY: open /dev/tty: no such device or address\n");
  }
}
