// The manual page and the three completion files against the grammar table and the help the
// binary prints: every command, flag and help text must be in both, in the same order for the
// manual page; and the version everywhere is the one in the VERSION file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli/grammar.hpp"
#include "doc_support.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"
#include "version.hpp"

using namespace murmex::testing;
namespace cli = murmex::cli;

namespace {

// The paths come from build-time macros, so the tests find the sources and the built page wherever
// they run.
const std::filesystem::path kSource = MURMEX_SOURCE_DIR;
const std::filesystem::path kBuiltManPage = MURMEX_BUILT_MAN_PAGE;

// Runs "<command> --help", or just "--help" for the root, in a fresh home. EXPECT lets the output
// be returned even when the status is wrong, so the parse below still reports differences.
std::string printedHelpOf(const std::string& command) {
  TempDir home;
  auto env = baseEnv(home.str());
  env["COLUMNS"] = "200";  // one row per flag
  std::vector<std::string> args{"--help"};
  if (!command.empty()) args.insert(args.begin(), command);
  auto result = run({.args = args, .env = env});
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// Every flag form of a list of flags, with its help text.
FlagHelp flagForms(std::span<const cli::FlagSpec> flags) {
  // Each flag yields "--" plus its long name, and also "-" plus its short name when that is
  // non-zero, both with the same help. This is the same shape parseZshSpecs and
  // parseFishCompletions produce, so the maps compare directly.
  FlagHelp forms;
  for (const auto& f : flags) {
    forms["--" + std::string(f.longName)] = std::string(f.help);
    if (f.shortName) forms[std::string("-") + f.shortName] = std::string(f.help);
  }
  return forms;
}

std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  for (const auto& c : cli::commands()) names.emplace_back(c.name);
  return names;
}

}  // namespace

TEST(ManPage, AgreesWithThePrintedHelpOfEveryCommand) {
  auto man = parseManPage(readFile(kSource / "docs/murmex.1.in"));
  // "" stands for the global options section, which parseManPage files under OPTIONS.
  std::set<std::string> expected{""};
  for (const auto& name : commandNames()) expected.insert(name);
  std::set<std::string> documented;
  for (const auto& [name, section] : man) documented.insert(name);
  EXPECT_EQ(documented, expected) << "one section per command, plus the global options";

  // The root help is parsed once: it is the root's own case and also the filter for every
  // command's rows.
  auto root = parseHelp(printedHelpOf(""));
  ASSERT_FALSE(root.rows.empty());

  for (const auto& name : expected) {
    SCOPED_TRACE("command: " + (name.empty() ? std::string("(root)") : name));
    const auto& section = man[name];
    auto printed = name.empty() ? root : parseHelp(printedHelpOf(name));
    // The root flags are documented once, under OPTIONS; every command's help repeats them.
    std::vector<Row> own = printed.rows;
    // Rows are dropped only on an exact match of both columns with a root row.
    if (!name.empty())
      std::erase_if(own, [&](const Row& r) { return std::ranges::find(root.rows, r) != root.rows.end(); });
    if (!name.empty()) {
      // The section's heading with "murmex " in front must equal the usage line after "Usage: ".
      EXPECT_EQ("murmex " + section.heading, printed.usage);
      EXPECT_TRUE(section.description.starts_with(printed.description))
          << "description: " << section.description << "\nhelp: " << printed.description;
    }
    // ASSERT leaves the whole test on a row-count mismatch, so commands after a failing one go
    // unchecked.
    ASSERT_EQ(section.rows.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(section.rows[i].left, own[i].left);
      // The page may say more after the help text, as a further sentence.
      const auto& text = section.rows[i].help;
      // "Source to import" on the page, or "Source to import. More.", passes against help "Source
      // to import"; "Source to importer" fails.
      EXPECT_TRUE(text == own[i].help || text.starts_with(own[i].help + ". "))
          << own[i].left << ": page says \"" << text << "\", help says \"" << own[i].help << "\"";
    }
  }
}

TEST(ManPage, BuiltPageCarriesTheVersionAndRendersWithoutWarnings) {
  std::string page = readFile(kBuiltManPage);
  EXPECT_NE(page.find("\"murmex " + std::string(murmex::kVersion) + "\""), std::string::npos);
  EXPECT_EQ(page.find('@'), std::string::npos) << "every placeholder is filled in";

  // The version and placeholder checks above run even when man is missing.
  if (!std::filesystem::exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed (package man-db)";
  TempDir home;
  auto env = baseEnv(home.str());
  env["MANWIDTH"] = "80";
  env["LANG"] = "C.UTF-8";
  // -l renders the given file, and -P cat prints it without a pager. The fixed width and locale
  // keep the rendered text the same across machines, so the searches below are stable.
  auto result = run({.args = {"--warnings", "-l", "-P", "cat", kBuiltManPage.string()}, .env = env,
                     .binary = "/usr/bin/man"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "") << "groff warnings";
  for (const char* text : {"murmex - import AI coding agent session logs", "--visibility=\"private\"",
                           "CLICOLOR_FORCE", "EXIT STATUS"})
    EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
}

TEST(Version, OnePlaceHoldsIt) {
  std::string file = readFile(kSource / "VERSION");
  while (!file.empty() && (file.back() == '\n' || file.back() == ' ')) file.pop_back();
  EXPECT_EQ(std::string(murmex::kVersion), file);
  TempDir home;
  auto result = run({.args = {"--version"}, .env = baseEnv(home.str())});
  EXPECT_EQ(result.out, file + "\n");
  EXPECT_EQ(result.status, 0);
}

TEST(Completions, ZshAndFishListEveryFlagWithItsHelp) {
  struct Case {
    const char* file;
    std::map<std::string, FlagHelp> (*parse)(std::string_view);
  } cases[] = {
      {"completions/_murmex", parseZshSpecs},
      {"completions/murmex.fish", parseFishCompletions},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto sections = c.parse(readFile(kSource / c.file));
    // Whole maps are compared, so a missing or extra section, flag form or help text fails in
    // either direction.
    std::map<std::string, FlagHelp> expected{{"", flagForms(cli::rootFlags())}};
    for (const auto& command : cli::commands()) expected[std::string(command.name)] = flagForms(command.flags);
    EXPECT_EQ(sections, expected);
  }
}

TEST(Completions, ZshAndFishFilesParse) {
  struct Case {
    const char* shell;
    const char* file;
  } cases[] = {{"/usr/bin/zsh", "completions/_murmex"}, {"/usr/bin/fish", "completions/murmex.fish"}};
  int checked = 0;
  for (const auto& c : cases) {
    // A missing shell is skipped; the test is skipped only when neither shell was there to check.
    if (!std::filesystem::exists(c.shell)) continue;
    TempDir home;
    auto result = run({.args = {"-n", (kSource / c.file).string()}, .env = baseEnv(home.str()), .binary = c.shell});
    EXPECT_EQ(result.status, 0) << c.shell << ": " << result.err;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "neither zsh nor fish is installed";
}
