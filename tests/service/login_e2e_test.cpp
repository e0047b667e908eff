// `murmex login` end to end: the built program against the development service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fixture.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace murmex::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each run gets a fresh temporary home, and XDG_CONFIG_HOME points inside it, so the saved config
// lands at configFile().
struct LoginRun {
  TempDir home;
  std::filesystem::path configFile() const { return home.path() / ".config" / "murmex" / "config.json"; }

  // args is taken by value so "login" can be put in front without touching the caller's list.
  RunResult login(std::vector<std::string> args) const {
    args.insert(args.begin(), "login");
    auto env = baseEnv(home.str());
    env["XDG_CONFIG_HOME"] = (home.path() / ".config").string();
    return run({.args = args, .env = env});
  }
};

std::string savedConfig(const std::string& base, const std::string& token) {
  // This is the exact saved text: two-space indent, base_url before api_token, and no final
  // newline.
  return "{\n  \"base_url\": \"" + base + "\",\n  \"api_token\": \"" + token + "\"\n}";
}

TEST(LoginCommand, DevicePathEndToEnd) {
  Service service;
  LoginRun r;
  // The malformed file is overwritten by a successful login, as the later config check shows.
  r.home.write(".config/murmex/config.json", "{not json");  // a malformed file does not stop login
  // The trailing slashes are stripped from --host, and --label e2e becomes the label in the start
  // body.
  auto result = r.login({"--host", service.url() + "///", "--no-browser", "--label", "e2e"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Visit " + service.url() + "/device and enter code WDJB-MJHT\nWaiting for approval\n"
                        "Signed in as dev\nToken saved to config\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile(r.configFile()), savedConfig(service.url(), "dev-token"));
  EXPECT_EQ(service->requestsTo("/api/cli/auth/start").at(0).body, R"({"label":"e2e"})");
}

TEST(LoginCommand, OpensTheVerificationAddressUnlessToldNotTo) {
  Service service;
  LoginRun r;
  auto log = r.home.path() / "opened";
  // The script logs all its arguments, one line per call, so a single line proves the --no-browser
  // run opened nothing.
  auto script = r.home.write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + log.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  auto env = baseEnv(r.home.str());
  env["XDG_CONFIG_HOME"] = (r.home.path() / ".config").string();
  // The fake bin is put in front of PATH, so this script shadows any real xdg-open.
  env["PATH"] = (r.home.path() / "bin").string() + ":" + env["PATH"];
  auto quiet = run({.args = {"login", "--host", service.url(), "--no-browser"}, .env = env});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  auto opened = run({.args = {"login", "--host", service.url()}, .env = env});
  ASSERT_EQ(opened.status, 0) << opened.err;
  // xdg-open is not waited for: give it a moment to write.
  for (int i = 0; i < 1000 && readFile(log).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(readFile(log), service.url() + "/device\n");
}

TEST(LoginCommand, CodePathEndToEnd) {
  Service service;
  LoginRun r;
  auto result = r.login({"dev-code", "--host", service.url()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Signed in as dev\nToken saved to config\n");
  EXPECT_EQ(readFile(r.configFile()), savedConfig(service.url(), "dev-token"));
  auto exchange = service->requestsTo("/api/cli/auth/exchange");
  ASSERT_EQ(exchange.size(), 1u);
  // The label may be "CLI" or "CLI (host)", since the host name depends on the machine running the
  // test.
  EXPECT_THAT(exchange[0].body, ::testing::MatchesRegex(R"(\{"code":"dev-code","label":"CLI( \(.+\))?"\})"));
}

TEST(LoginCommand, FailuresLeaveTheConfigurationAlone) {
  devservice::Options options;
  options.finalStatus = "access_denied";
  Service service(options);
  LoginRun r;
  r.home.write(".config/murmex/config.json", savedConfig("http://old", "old-token"));
  auto denied = r.login({"--host", service.url(), "--no-browser"});
  EXPECT_EQ(denied.status, 1);
  // A refusal exits with status 1, and its message carries the "murmex: error: " prefix.
  EXPECT_EQ(denied.err, "murmex: error: authorization denied\n");
  EXPECT_THAT(denied.out, ::testing::EndsWith("Waiting for approval"));
  // The earlier config is left byte for byte unchanged.
  EXPECT_EQ(readFile(r.configFile()), savedConfig("http://old", "old-token"));

  service->setFault("/api/cli/auth/exchange", reply(500, "<html>\n<body>down</body>\n</html>\n", "text/html"));
  auto down = r.login({"some-code", "--host", service.url()});
  EXPECT_EQ(down.status, 1);
  // Lines after the first are indented by 15 spaces, the length of "murmex: error: ", so a
  // multi-line body lines up under its first line.
  EXPECT_EQ(down.err, "murmex: error: request failed: <html>\n"
                      "               <body>down</body>\n"
                      "               </html>\n");
  // The stored token must not appear in any output.
  EXPECT_THAT(down.out + down.err, Not(HasSubstr("old-token")));
}

TEST(LoginCommand, BaseURLMustNameItsScheme) {
  LoginRun r;
  for (std::string host : {"127.0.0.1:9", "/"}) {
    auto result = r.login({"--host", host, "--no-browser"});
    EXPECT_EQ(result.status, 1) << host;
    // "/" is reduced to an empty base, so the failing URL is just the path.
    std::string base = host == "/" ? "" : host;
    EXPECT_EQ(result.err, "murmex: error: Post \"" + base +
                              "/api/cli/auth/start\": unsupported protocol scheme \"\" (the base URL must begin "
                              "with http:// or https://)\n");
  }
}

TEST(LoginCommand, CommandsWithoutRequestsNeverLoadLibcurl) {
  LoginRun r;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--version"}, {"--help"}, {"login", "--help"}, {"config"}}) {
    auto env = baseEnv(r.home.str());
    // LD_DEBUG=libs makes the glibc loader log each library it loads to stderr, so a missing
    // "libcurl" shows these commands never loaded it.
    env["LD_DEBUG"] = "libs";
    auto result = run({.args = args, .env = env});
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_THAT(result.err, Not(HasSubstr("libcurl"))) << args[0];
  }
}

}  // namespace
}  // namespace murmex::testing
