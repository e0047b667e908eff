// The shell completions at work: bash sourced and driven with scripted COMP_WORDS, fish asked
// with `complete -C` when it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "cli/grammar.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"

using namespace murmex::testing;
namespace cli = murmex::cli;

namespace {

// The root of the source tree, given at build time, where the completion scripts live.
const std::filesystem::path kSource = MURMEX_SOURCE_DIR;

// One candidate per non-empty line, cut at the first tab so that fish's descriptions are dropped;
// a set ignores order and duplicates.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.insert(line.substr(0, line.find('\t')));
  return out;
}

// Single-quotes s, turning each ' into '\'' (close, escaped quote, reopen); for example, it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// --norc and --noprofile, plus a fresh home, keep the user's startup files from changing the
// completions.
RunResult bash(const std::string& script, const std::string& cwd) {
  TempDir home;
  return run({.args = {"--norc", "--noprofile", "-c", script}, .env = baseEnv(home.str()), .cwd = cwd,
              .binary = "/bin/bash"});
}

// The replies of _murmex for the words typed so far; the last word is the one being completed.
std::set<std::string> complete(const std::vector<std::string>& typed, const std::string& cwd = "/") {
  // COMP_WORDS holds murmex at index 0 followed by the typed words, so COMP_CWORD = typed.size()
  // points at the last word; for {"import","-s","c"} it is 3, which is "c".
  std::string array;
  for (const auto& w : typed) array += " " + shellQuote(w);
  auto result = bash("source " + shellQuote((kSource / "completions/murmex.bash").string()) + "\nCOMP_WORDS=(murmex" +
                         array + ")\nCOMP_CWORD=" + std::to_string(typed.size()) +
                         "\n_murmex\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n",
                     cwd);
  EXPECT_EQ(result.status, 0) << result.err;
  // Any message from the completion function on stderr counts as a failure.
  EXPECT_EQ(result.err, "");
  return words(result.out);
}

// Root flags are always offered, plus the command's own flags; each flag contributes --longName,
// and -x only when shortName is set.
std::set<std::string> flagsOf(const cli::CommandSpec* command) {
  std::set<std::string> out;
  auto add = [&](std::span<const cli::FlagSpec> flags) {
    for (const auto& f : flags) {
      out.insert("--" + std::string(f.longName));
      if (f.shortName) out.insert(std::string("-") + f.shortName);
    }
  };
  add(cli::rootFlags());
  if (command) add(command->flags);
  return out;
}

}  // namespace

TEST(BashCompletion, IsRegisteredForMurmex) {
  auto result = bash("source " + shellQuote((kSource / "completions/murmex.bash").string()) + "\ncomplete -p murmex", "/");
  EXPECT_EQ(result.out, "complete -F _murmex murmex\n");
  EXPECT_EQ(result.status, 0);
}

TEST(BashCompletion, OffersEveryFlagOfEachCommand) {
  EXPECT_EQ(complete({"-"}), flagsOf(nullptr));
  for (const auto& command : cli::commands()) {
    SCOPED_TRACE(std::string(command.name));
    EXPECT_EQ(complete({std::string(command.name), "-"}), flagsOf(&command));
    // The flags are found after a flag with its value too.
    EXPECT_EQ(complete({std::string(command.name), "-c", "x.json", "--"}), [&] {
      auto all = flagsOf(&command);
      std::erase_if(all, [](const std::string& f) { return !f.starts_with("--"); });
      return all;
    }());
  }
}

TEST(BashCompletion, CommandsAndFlagValues) {
  using Set = std::set<std::string>;
  struct Case {
    std::vector<std::string> typed;
    Set expected;
  } cases[] = {
      {{""}, {"login", "config", "import", "help"}},
      {{"im"}, {"import"}},
      {{"help", ""}, {"login", "config", "import"}},
      {{"import", "--source", ""}, {"codex", "claude", "pi"}},
      {{"import", "-s", "c"}, {"codex", "claude"}},
      {{"import", "--visibility", ""}, {"private", "unlisted", "public"}},
      {{"import", "--picker", ""}, {"tui", "auto", "fzf"}},
      {{"import", "--picker", "=", "f"}, {"fzf"}},  // bash splits "--picker=f" at the "="
      {{"import", "--visibility=u"}, {"--visibility=unlisted"}},
      {{"import", "--title", ""}, {}},
      {{"login", "--label", ""}, {}},
      {{"--version", "co"}, {"config"}},
  };
  // Brackets around each word make empty words visible in the trace.
  for (const auto& c : cases) {
    std::string line;
    for (const auto& w : c.typed) line += " [" + w + "]";
    SCOPED_TRACE("typed:" + line);
    EXPECT_EQ(complete(c.typed), c.expected);
  }
}

// Completion runs with cwd set to this directory, so file names are offered relative to it.
TEST(BashCompletion, FileNamesForPathAndConfig) {
  TempDir dir;
  dir.write("session.jsonl", "{}\n");
  dir.write("settings.json", "{}\n");
  dir.write("sub/x", "");
  dir.write("my log*.jsonl", "");  // one reply, not split at the blank nor expanded as a pattern
  std::set<std::string> all{"session.jsonl", "settings.json", "sub", "my log*.jsonl"};
  struct Case {
    std::vector<std::string> typed;
    std::set<std::string> expected;
  } cases[] = {
      {{"import", "--path", ""}, all},
      {{"import", "--path", "se"}, {"session.jsonl", "settings.json"}},
      {{"config", "-c", "set"}, {"settings.json"}},
      {{"login", "--config", "sub/"}, {"sub/x"}},
      {{"import", "--path=ses"}, {"--path=session.jsonl"}},
      {{"import", "--path", "my"}, {"my log*.jsonl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.back());
    EXPECT_EQ(complete(c.typed, dir.str()), c.expected);
  }
}

TEST(FishCompletion, CompletesFlagsAndValues) {
  // The fish checks are skipped, not failed, when fish is absent.
  if (!std::filesystem::exists("/usr/bin/fish")) GTEST_SKIP() << "fish is not installed";
  TempDir home;
  auto ask = [&](const std::string& line) {
    auto env = baseEnv(home.str());
    // Both XDG directories point at the empty home, so no user fish configuration or completions
    // are loaded.
    env["XDG_CONFIG_HOME"] = home.str();
    env["XDG_DATA_HOME"] = home.str();
    auto result = run({.args = {"--no-config", "-c",
                                "source " + shellQuote((kSource / "completions/murmex.fish").string()) +
                                    "; complete -C " + shellQuote(line)},
                       .env = env, .binary = "/usr/bin/fish"});
    EXPECT_EQ(result.status, 0) << result.err;
    return words(result.out);
  };
  EXPECT_EQ(ask("murmex import --source "), (std::set<std::string>{"codex", "claude", "pi"}));
  EXPECT_EQ(ask("murmex import --visibility "), (std::set<std::string>{"private", "unlisted", "public"}));
  EXPECT_EQ(ask("murmex import --picker "), (std::set<std::string>{"tui", "auto", "fzf"}));
  EXPECT_EQ(ask("murmex "), (std::set<std::string>{"login", "config", "import", "help"}));
  auto importFlags = ask("murmex import --");
  for (const char* flag : {"--source", "--path", "--visibility", "--picker", "--all", "--help", "--version"})
    EXPECT_TRUE(importFlags.contains(flag)) << flag;
  // --no-browser belongs to login, so it must not be offered for import.
  EXPECT_FALSE(importFlags.contains("--no-browser"));
}
