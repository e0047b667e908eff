/*
 * Tests how the configuration path is chosen from XDG_CONFIG_HOME, HOME and an override, how
 * config bytes are parsed, how a save writes the file (modes, links, partial failures), and what
 * the `config` command prints. ConfigEnv sets both variables for one case and clears the override
 * when it goes, so no case inherits another's override. The environment, the umask and the
 * override are process-wide, and the file-size limit is set only in a forked child so the test
 * process keeps writing normally.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "config/config.hpp"
#include "run_binary.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

using namespace murmex;
using murmex::testing::baseEnv;
using murmex::testing::readFile;
using murmex::testing::run;
using murmex::testing::TempDir;

namespace {

// Keeps an absent variable (null) apart from an empty one (""), which the path table needs as
// separate rows.
std::optional<std::string> valueOf(const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; }

// The configuration's environment for one test; the path override is cleared afterwards.
struct ConfigEnv {
  ConfigEnv(const char* xdg, const char* home) : xdg_("XDG_CONFIG_HOME", valueOf(xdg)), home_("HOME", valueOf(home)) {}
  // Members are destroyed after this body runs, so the override is cleared before the two
  // variables are restored.
  ~ConfigEnv() { config::setConfigPathOverride(""); }

 private:
  murmex::testing::ScopedEnv xdg_, home_;
};

// Masking with 07777 drops the file-type bits, so the result compares directly against octal modes
// such as 0600.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st;
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

// XDG_CONFIG_HOME wins over HOME, repeated and trailing slashes collapse ("/x//y/" gives
// "/x/y/murmex/config.json"), an empty XDG_CONFIG_HOME falls back to HOME, and a relative one is
// an error even when HOME is set.
TEST(ConfigPath, Rules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string path;  // or the error
  } cases[] = {
      {"/x", "/home/u", "/x/murmex/config.json"},
      {"/x//y/", nullptr, "/x/y/murmex/config.json"},
      {nullptr, "/home/u", "/home/u/.config/murmex/config.json"},
      {"", "/home/u/", "/home/u/.config/murmex/config.json"},
      {"rel", "/home/u", "path in $XDG_CONFIG_HOME is relative"},
      {nullptr, nullptr, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
      {"", "", "neither $XDG_CONFIG_HOME nor $HOME are defined"},
  };
  for (const auto& c : cases) {
    ConfigEnv env(c.xdg, c.home);
    auto p = config::configPath();
    EXPECT_EQ(p ? *p : p.error().message, c.path);
  }
  // With an override in place, a relative XDG_CONFIG_HOME and no HOME no longer matter.
  ConfigEnv env("rel", nullptr);
  config::setConfigPathOverride("./a//b.json");
  EXPECT_EQ(config::configPath().value(), "./a//b.json");  // the override is used as given
}

// Key names match in any letter case and the later duplicate wins ("a" then "b" gives "b"); a JSON
// null, either as the whole document or as a value, reads as unset, and unknown keys are ignored.
TEST(ConfigFile, ReadingRules) {
  struct Case {
    std::string bytes;
    std::string base, token, error;
  } cases[] = {
      {"{}", "", "", ""},
      {"null", "", "", ""},
      {" {\"base_url\":\"u\",\"api_token\":\"t\",\"extra\":[1]}\n", "u", "t", ""},
      {"{\"BASE_URL\":\"u\",\"Api_Token\":\"t\"}", "u", "t", ""},
      {"{\"base_url\":null,\"api_token\":\"t\"}", "", "t", ""},
      {"{\"base_url\":\"a\",\"BASE_URL\":\"b\"}", "b", "", ""},
      {"", "", "", "unexpected end of JSON input"},
      {"{\"base_url\":", "", "", "unexpected end of JSON input"},
      {"{} {}", "", "", "invalid character after top-level value at byte 3"},
      {"[]", "", "", "invalid configuration: expected a JSON object, found array"},
      {"{\"api_token\":5}", "", "", "invalid value for api_token: expected a string, found number"},
      {"{\"base_url\":true}", "", "", "invalid value for base_url: expected a string, found boolean"},
  };
  for (const auto& c : cases) {
    auto cfg = config::parseConfig(c.bytes);
    // An empty expected error means the case must parse.
    if (c.error.empty()) {
      ASSERT_TRUE(cfg) << c.bytes << ": " << cfg.error().message;
      EXPECT_EQ(cfg->BaseURL, c.base);
      EXPECT_EQ(cfg->APIToken, c.token);
    } else {
      ASSERT_FALSE(cfg) << c.bytes;
      EXPECT_EQ(cfg.error().message, c.error);
    }
  }
}

TEST(ConfigFile, SaveReplacesAtomicallyAndKeepsModes) {
  TempDir dir;
  ConfigEnv env(dir.str().c_str(), std::getenv("HOME"));
  auto path = dir.path() / "murmex" / "config.json";

  ::umask(022);
  ASSERT_TRUE(config::saveConfig("https://h", "tok<&>"));
  EXPECT_EQ(readFile(path), "{\n  \"base_url\": \"https://h\",\n  \"api_token\": \"tok\\u003c\\u0026\\u003e\"\n}");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(path.parent_path()), 0755u);

  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(config::saveConfig("b", "t2"));
  EXPECT_EQ(modeOf(path), 0640u);  // an existing file keeps its mode
  EXPECT_EQ(config::loadConfig()->APIToken, "t2");
  // A single entry means no temporary file is left beside the config.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);  // no leftovers

  // A link is followed: the target is replaced and the link stays a link.
  auto real = dir.write("elsewhere/real.json", "{}");
  std::filesystem::create_symlink(real, dir.path() / "link.json");
  config::setConfigPathOverride((dir.path() / "link.json").string());
  ASSERT_TRUE(config::saveConfig("u", "t"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.json"));
  EXPECT_EQ(config::parseConfig(readFile(real))->APIToken, "t");

  // The override here points at the temporary directory itself.
  config::setConfigPathOverride(dir.str());
  EXPECT_FALSE(config::saveConfig("u", "t"));  // a directory is never replaced
}

TEST(ConfigFile, FailedSaveLeavesThePreviousFile) {
  TempDir dir;
  auto path = dir.write("config.json", "{\n  \"base_url\": \"old\",\n  \"api_token\": \"keep-me\"\n}");
  std::string before = readFile(path);
  // A file-size limit makes the write fail part-way, as a full disk would.
  pid_t pid = fork();
  if (pid == 0) {
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // Eight bytes is shorter than any saved document, so the write always fails part-way.
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    config::setConfigPathOverride(path.string());
    auto saved = config::saveConfig("https://new", std::string(100, 'x'));
    // _exit skips atexit handlers and stdio flushing in the child; exit code 3 means saveConfig
    // reported failure.
    _exit(saved ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// All but the last four characters of the token become '*', so "abcdefgh" gives "****efgh" and the
// three-character "abc" is masked whole; the "Config file: missing" line appears only when no file
// exists.
TEST(ConfigCommand, ShowsPathAndMaskedToken) {
  TempDir home;
  auto env = baseEnv(home.str());
  auto cfgPath = home.path() / ".config/murmex/config.json";
  struct Case {
    std::optional<std::string> file;
    std::string out, err;
    int status;
  } cases[] = {
      {std::nullopt,
       "Config path: " + cfgPath.string() + "\nConfig file: missing\nBase URL: (not set)\nAPI token: (not set)\n", "", 0},
      {"{}", "Config path: " + cfgPath.string() + "\nBase URL: (not set)\nAPI token: (not set)\n", "", 0},
      {R"({"base_url":"https://x","api_token":"abcdefgh"})",
       "Config path: " + cfgPath.string() + "\nBase URL: https://x\nAPI token: ****efgh\n", "", 0},
      {R"({"api_token":"abc"})", "Config path: " + cfgPath.string() + "\nBase URL: (not set)\nAPI token: ***\n", "", 0},
      {"", "", "murmex: error: unexpected end of JSON input\n", 1},
  };
  for (const auto& c : cases) {
    // Removing the file first lets the nullopt case see no file at all.
    std::filesystem::remove(cfgPath);
    if (c.file) home.write(".config/murmex/config.json", *c.file);
    auto r = run({.args = {"config"}, .env = env});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  // config never writes: the missing file stays missing.
  std::filesystem::remove_all(home.path() / ".config");
  run({.args = {"config"}, .env = env});
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config"));
}

TEST(ConfigCommand, OverrideAndLocationErrors) {
  TempDir home;
  auto file = home.write("x.json", R"({"api_token":"secret-token-1234"})");
  // The spaces and tab around the path are trimmed, and the 17-character token shows as 13 stars
  // followed by "1234".
  auto r = run({.args = {"config", "-c", "  " + file.string() + "\t"}, .env = baseEnv(home.str())});
  EXPECT_EQ(r.out, "Config path: " + file.string() + "\nBase URL: (not set)\nAPI token: *************1234\n");
  EXPECT_EQ(r.out.find("secret"), std::string::npos);

  auto env = baseEnv(home.str());
  env["XDG_CONFIG_HOME"] = "rel";
  r = run({.args = {"config"}, .env = env});
  EXPECT_EQ(r.err, "murmex: error: path in $XDG_CONFIG_HOME is relative\n");
  EXPECT_EQ(r.status, 1);

  // A directory given as the config path fails at the read with "is a directory".
  r = run({.args = {"config", "--config", home.str()}, .env = baseEnv(home.str())});
  EXPECT_EQ(r.err, "murmex: error: read " + home.str() + ": is a directory\n");
}
