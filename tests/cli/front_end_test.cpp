/*
 * Checks the command-line front end by running the built binary and comparing its standard output,
 * standard error and exit status, and by calling the parser and the error formatter directly. The
 * help texts are the exact output expected at 80 columns.
 */
#include <gtest/gtest.h>

#include "cli/app.hpp"
#include "cli/parser.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"

using murmex::testing::baseEnv;
using murmex::testing::run;
using murmex::testing::TempDir;

namespace {

const std::string kRootHelp =
    "Usage: murmex <command> [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help       Show context-sensitive help.\n"
    "      --version    Print version and exit\n"
    "\n"
    "Commands:\n"
    "  login [<code>] [flags]\n"
    "    Authenticate and store API token\n"
    "\n"
    "  config [flags]\n"
    "    Show config values\n"
    "\n"
    "  import [<session-id>] [flags]\n"
    "    Import a transcript\n"
    "\n"
    "Run \"murmex <command> --help\" for more information on a command.\n";

const std::string kConfigHelp =
    "Usage: murmex config [flags]\n"
    "\n"
    "Show config values\n"
    "\n"
    "Flags:\n"
    "  -h, --help             Show context-sensitive help.\n"
    "      --version          Print version and exit\n"
    "\n"
    "  -c, --config=STRING    path to config file\n";

const std::string kLoginHelp =
    "Usage: murmex login [<code>] [flags]\n"
    "\n"
    "Authenticate and store API token\n"
    "\n"
    "Arguments:\n"
    "  [<code>]    authorization code\n"
    "\n"
    "Flags:\n"
    "  -h, --help             Show context-sensitive help.\n"
    "      --version          Print version and exit\n"
    "\n"
    "  -c, --config=STRING    path to config file\n"
    "      --host=STRING      base URL for murmex\n"
    "      --label=STRING     label for the API token\n"
    "      --no-browser       skip opening the browser\n";

const std::string kImportHelp =
    "Usage: murmex import [<session-id>] [flags]\n"
    "\n"
    "Import a transcript\n"
    "\n"
    "Arguments:\n"
    "  [<session-id>]    codex session id\n"
    "\n"
    "Flags:\n"
    "  -h, --help                    Show context-sensitive help.\n"
    "      --version                 Print version and exit\n"
    "\n"
    "  -c, --config=STRING           path to config file\n"
    "  -s, --source=STRING           codex, claude, or pi\n"
    "      --path=STRING             path to file\n"
    "      --visibility=\"private\"    private, unlisted, or public\n"
    "      --title=STRING            override transcript title\n"
    "      --host=STRING             base URL for murmex\n"
    "      --match=STRING            filter logs by substring\n"
    "      --picker=\"tui\"            tui or fzf\n"
    "      --all                     scan all logs\n";

// Status 80 is the parse-error exit; help and version exit with 0.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

}  // namespace

TEST(FrontEnd, HelpVersionAndParseErrors) {
  TempDir home;
  // A parse error prints the relevant help plus a blank line on standard output and the error on
  // standard error. Arguments after a help topic are ignored, --version wins over an unknown flag,
  // and an unknown flag wins over --help.
  const Case cases[] = {
      {{}, kRootHelp + "\n", "murmex: error: expected one of \"login\", \"config\", \"import\"\n", 80},
      {{"--help"}, kRootHelp, "", 0},
      {{"help"}, kRootHelp, "", 0},
      {{"help", "config"}, kConfigHelp, "", 0},
      {{"help", "config", "login"}, kConfigHelp, "", 0},
      {{"help", "import"}, kImportHelp, "", 0},
      {{"login", "--help"}, kLoginHelp, "", 0},
      {{"login", "CODE", "-h"}, kLoginHelp, "", 0},
      {{"import", "--version"}, "0.2.0\n", "", 0},
      {{"--version", "--bogus"}, "0.2.0\n", "", 0},
      {{"help", "nosuch"}, kRootHelp + "\n", "murmex: error: unexpected argument nosuch\n", 80},
      {{"Help"}, kRootHelp + "\n", "murmex: error: unexpected argument Help\n", 80},
      {{"imprt"}, kRootHelp + "\n", "murmex: error: unexpected argument imprt, did you mean \"import\"?\n", 80},
      {{"config", "--bogus"}, kConfigHelp + "\n", "murmex: error: unknown flag --bogus\n", 80},
      {{"import", "--hots=x"}, kImportHelp + "\n", "murmex: error: unknown flag --hots, did you mean \"--host\"?\n", 80},
      {{"import", "--at"}, kImportHelp + "\n",
       "murmex: error: unknown flag --at, did you mean one of \"--path\", \"--all\"?\n", 80},
      {{"config", "extra"}, kConfigHelp + "\n", "murmex: error: unexpected argument extra\n", 80},
      {{"login", "a", "b"}, kLoginHelp + "\n", "murmex: error: unexpected argument b\n", 80},
      {{"import", "--source"}, kImportHelp + "\n", "murmex: error: flag --source needs a value\n", 80},
      {{"config", "--bogus", "--help"}, kConfigHelp + "\n", "murmex: error: unknown flag --bogus\n", 80},
  };
  for (const auto& c : cases) {
    // Every case runs against the same empty temporary home.
    auto r = run({.args = c.args, .env = baseEnv(home.str())});
    std::string shown;
    // The joined arguments label a failing case.
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
  }
}

TEST(FrontEnd, HelpWrapsAtTheWidth) {
  TempDir home;
  auto env = baseEnv(home.str());
  // At 40 columns the descriptions wrap, with continuation lines indented to the description
  // column.
  env["COLUMNS"] = "40";
  auto r = run({.args = {"config", "--help"}, .env = env});
  EXPECT_NE(r.out.find("  -h, --help             Show\n"
                       "                         context-sensitive\n"
                       "                         help.\n"),
            std::string::npos)
      << r.out;
  env.erase("COLUMNS");  // not a terminal either: 80 columns
  // Without COLUMNS the output equals the unwrapped 80-column text.
  EXPECT_EQ(run({.args = {"config", "--help"}, .env = env}).out, kConfigHelp);
}

TEST(FrontEnd, ValuesAndPositionals) {
  using murmex::cli::parse;
  // -c keeps " x " with its spaces, -sclaude carries its value attached, and --title takes
  // "-dash-" although it starts with a dash.
  auto r = parse({"import", "--source=pi", "-c", " x ", "--all", "-sclaude", "id-1", "--title", "-dash-"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.command->name, "import");
  EXPECT_EQ(r.values["source"], "claude");  // the last occurrence counts
  EXPECT_EQ(r.values["config"], " x ");
  EXPECT_EQ(r.values["title"], "-dash-");
  EXPECT_EQ(r.values["all"], "true");
  EXPECT_EQ(r.positional, "id-1");
  // After "--" every argument is positional.
  auto dashed = parse({"import", "--", "--not-a-flag"});
  EXPECT_TRUE(dashed.error.empty());
  EXPECT_EQ(dashed.positional, "--not-a-flag");
  // --all is a switch, so giving it a value is an error.
  EXPECT_EQ(parse({"import", "--all=yes"}).error, "flag --all does not take a value");
}

TEST(FrontEnd, ErrorLineIndentsFurtherLines) {
  // Further lines are indented by the 15 characters of "murmex: error: ", and the trailing blank
  // lines are dropped.
  EXPECT_EQ(murmex::cli::formatErrorLine("request failed: <html>\n<body>x</body>\n</html>\n\n"),
            "murmex: error: request failed: <html>\n"
            "               <body>x</body>\n"
            "               </html>\n");
  // An empty message still gets the prefix and a line break.
  EXPECT_EQ(murmex::cli::formatErrorLine(""), "murmex: error: \n");
}
