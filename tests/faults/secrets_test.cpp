// The API token never shows: not in the output of any command, not in an error line (a
// broken configuration file, a failed request echoing its URL), only masked by `config`.
#include <gtest/gtest.h>

#include <string>

#include "dev_service.hpp"
#include "faults_fixture.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"

using murmex::devservice::DevService;
using murmex::testing::baseEnv;
using murmex::testing::TempDir;

namespace {

const std::string kToken = "mx-SECRET-7f3a9c41d2";

void expectNoToken(const murmex::testing::RunResult& r, const std::string& label) {
  EXPECT_EQ(r.out.find(kToken), std::string::npos) << label << "\nstdout: " << r.out;
  EXPECT_EQ(r.err.find(kToken), std::string::npos) << label << "\nstderr: " << r.err;
  // Nor a recognisable part of it.
  EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << label;
  EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << label;
}

TEST(Secrets, ConfigShowsTheTokenOnlyMasked) {
  TempDir home;
  home.write(".config/murmex/config.json", "{\"base_url\":\"http://127.0.0.1:9\",\"api_token\":\"" + kToken + "\"}");
  auto r = murmex::testing::run({.args = {"config"}, .env = baseEnv(home.str())});
  ASSERT_EQ(r.status, 0) << r.err;
  expectNoToken(r, "config");
  EXPECT_NE(r.out.find("API token: " + std::string(kToken.size() - 4, '*') + "41d2\n"), std::string::npos) << r.out;
}

// A configuration file that cannot be read as intended must not be quoted back.
TEST(Secrets, BrokenConfigurationFilesAreNotEchoed) {
  const std::string files[] = {
      "{\"api_token\":\"" + kToken + "\" \"base_url\":\"x\"}",
      "{\"api_token\":\"" + kToken + "\"}}",
      "{\"api_token\":\"" + kToken,
      "{\"base_url\":5,\"api_token\":\"" + kToken + "\"}",
      "{\"api_token\":[\"" + kToken + "\"]}",
      "{\"api_token\":\"" + kToken + "\xff\"}",
      "{\"base_url\":\"ftp://" + kToken + "@h\",\"api_token\":\"" + kToken + "\"}",
  };
  for (const auto& file : files) {
    TempDir home;
    home.write(".config/murmex/config.json", file);
    auto log = home.write("a.jsonl", "{}\n");
    for (std::vector<std::string> args : {std::vector<std::string>{"config"},
                                          std::vector<std::string>{"import", "-s", "codex", "--path", log.string()}}) {
      auto r = murmex::testing::run({.args = args, .env = baseEnv(home.str())});
      std::string label = args[0] + " with " + file;
      if (file.find("ftp://") != std::string::npos) {
        // The base URL is the user's own text and is shown; the token's own field is not.
        EXPECT_EQ(r.err.find("\"" + kToken + "\""), std::string::npos) << label;
        continue;
      }
      expectNoToken(r, label);
    }
  }
}

TEST(Secrets, SignInNeverPrintsTheToken) {
  DevService service({.token = kToken});
  ASSERT_TRUE(service.start());
  TempDir home;
  auto env = baseEnv(home.str());
  env["MURMEX_BASE_URL"] = service.baseURL();
  auto r = murmex::testing::run({.args = {"login", "--no-browser"}, .env = env});
  ASSERT_EQ(r.status, 0) << r.err;
  expectNoToken(r, "login");
  EXPECT_NE(murmex::testing::readFile(home.path() / ".config/murmex/config.json").find(kToken), std::string::npos);

  service.setFault("/api/cli/imports", {.status = 500, .body = "<html>error</html>", .contentType = "text/html"});
  auto log = home.write("a.jsonl", "{}\n");
  expectNoToken(murmex::testing::run({.args = {"import", "-s", "codex", "--path", log.string()}, .env = env}),
                "import after login");
}

}  // namespace
