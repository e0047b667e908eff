// Signing in: the device path, the code path, and what is saved and printed.
#include "service/auth.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fixture.hpp"
#include "support/temp_dir.hpp"

namespace murmex::service {
namespace {

using ::testing::HasSubstr;
using testing::NoProxyEnv;
using testing::Service;

// Records everything the flow does at its edges.
struct Edges {
  // Every print call is appended here, so a test compares the whole console text, including a last
  // line that never got its line end.
  std::string out;
  // Waits are recorded instead of taken, so polling runs at once and each test can check the
  // interval that signIn chose.
  std::vector<std::chrono::seconds> sleeps;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> saved;
  // The save hook returns this value, so a test can set it to a failure and see that signIn hands
  // that error back.
  Result<void> saveResult;

  // The lambdas capture this, so the Edges object must outlive the signIn call that receives these
  // hooks.
  SignInHooks hooks() {
    return SignInHooks{
        .print = [this](std::string_view s) { out += s; },
        .sleep = [this](std::chrono::seconds s) { sleeps.push_back(s); },
        .openBrowser = [this](const std::string& url) { opened.push_back(url); },
        .save = [this](std::string_view base, std::string_view token) -> Result<void> {
          saved.emplace_back(base, token);
          return saveResult;
        },
        .limits = {},
    };
  }
};

// An empty third field makes signIn take the device path, and false as the fourth keeps the
// browser opening, as the matching test with true and no opened address shows.
SignInRequest device(const Service& service) { return {service.url(), "CLI (box)", "", false}; }

TEST(SignIn, DevicePathPrintsDotsPerUndecidedPollAndSaves) {
  NoProxyEnv noProxy;
  devservice::Options options;
  // With two undecided polls and an interval of 2, the flow prints two dots and records two
  // 2-second sleeps before the approving poll.
  options.approveAfterPolls = 2;
  options.interval = 2;
  Service service(options);
  Edges edges;
  ASSERT_TRUE(signIn(device(service), edges.hooks()));
  // Each undecided poll appends one dot to "Waiting for approval" without a line end, and the line
  // is closed only once a decision arrives.
  EXPECT_EQ(edges.out, "Visit " + service.url() + "/device and enter code WDJB-MJHT\nWaiting for approval..\n"
                       "Signed in as dev\nToken saved to config\n");
  EXPECT_EQ(edges.sleeps, (std::vector<std::chrono::seconds>{std::chrono::seconds(2), std::chrono::seconds(2)}));
  // The browser is sent the same verification address that was printed.
  EXPECT_EQ(edges.opened, std::vector<std::string>{service.url() + "/device"});
  ASSERT_EQ(edges.saved.size(), 1u);
  EXPECT_EQ(edges.saved[0], std::make_pair(service.url(), std::string("dev-token")));

  auto requests = service->requests();
  // The four requests are one start call plus three polls: two undecided and one approving.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/api/cli/auth/start");
  EXPECT_EQ(requests[0].body, R"j({"label":"CLI (box)"})j");
  // Keys come out sorted, so device_code precedes label, and the poll body carries the device code
  // that the start reply handed back.
  EXPECT_EQ(requests[1].body, R"j({"device_code":"dev-device-1","label":"CLI (box)"})j");
  // Not one request of the sign-in flow carries an Authorization header.
  for (const auto& r : requests) EXPECT_FALSE(r.hasHeader("Authorization")) << r.path;
}

TEST(SignIn, IntervalZeroAbsentOrNegativeMeansFiveSeconds) {
  NoProxyEnv noProxy;
  // Zero, an absent member and -3 each lead to one 5-second sleep, since approveAfterPolls is 1.
  for (std::optional<int> interval : {std::optional<int>(0), std::optional<int>(), std::optional<int>(-3)}) {
    devservice::Options options;
    options.approveAfterPolls = 1;
    options.interval = interval;
    Service service(options);
    Edges edges;
    ASSERT_TRUE(signIn(device(service), edges.hooks()));
    EXPECT_EQ(edges.sleeps, std::vector<std::chrono::seconds>{std::chrono::seconds(5)});
  }
}

TEST(SignIn, StatusWordsAreExact) {
  NoProxyEnv noProxy;
  struct Case {
    std::string finalStatus;
    std::optional<std::string> err;
  };
  // Only "expired" and "access_denied" end in an error, and "authorized" ends in success.
  const std::vector<Case> cases{{"expired", "authorization expired"},
                                {"access_denied", "authorization denied"},
                                {"authorized", std::nullopt}};
  for (const Case& c : cases) {
    devservice::Options options;
    options.approveAfterPolls = 2;
    // A status that differs only in case counts as undecided, so the flow keeps polling and
    // printing dots until the final status comes.
    options.pendingStatus = "Authorized";  // not the exact word: still undecided
    options.finalStatus = c.finalStatus;
    Service service(options);
    Edges edges;
    auto result = signIn(device(service), edges.hooks());
    EXPECT_THAT(edges.out, HasSubstr("Waiting for approval.."));
    if (c.err) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, *c.err);
      EXPECT_TRUE(edges.saved.empty());
      // The refusal is returned before the waiting line is closed.
      EXPECT_THAT(edges.out, ::testing::EndsWith(".."));  // no line end after a refusal
    } else {
      EXPECT_TRUE(result);
    }
  }
}

// One service is reused: setFault replaces the reply for a path, and clearFaults brings back the
// normal replies for the last case.
TEST(SignIn, FinalReplyProblems) {
  NoProxyEnv noProxy;
  Service service;
  // A token without a login: no "Signed in as" line.
  service->setFault("/api/cli/auth/poll", testing::reply(200, R"({"status":"authorized","token":"t","user":{"name":"N"}})"));
  Edges quiet;
  // The fault replies "authorized" to the first poll, so no dot is printed, and true as the fourth
  // field suppresses the browser.
  ASSERT_TRUE(signIn({service.url(), "L", "", true}, quiet.hooks()));
  // The user object has a name but no login, so the "Signed in as" line is skipped while the token
  // is still saved.
  EXPECT_THAT(quiet.out, ::testing::EndsWith("Waiting for approval\nToken saved to config\n"));
  EXPECT_TRUE(quiet.opened.empty());  // --no-browser

  service->setFault("/api/cli/auth/poll", testing::reply(200, R"({"status":"authorized","user":{"login":"x"}})"));
  Edges noToken;
  // An approval without a token is an error, and nothing is passed to save.
  EXPECT_EQ(signIn(device(service), noToken.hooks()).error().message, "missing token in response");
  EXPECT_TRUE(noToken.saved.empty());

  service->setFault("/api/cli/auth/poll", testing::reply(500, "\n<html>\n<p>boom</p>\n</html>\n", "text/html"));
  Edges broken;
  // The HTML body loses its surrounding newlines but keeps its inner ones.
  EXPECT_EQ(signIn(device(service), broken.hooks()).error().message, "request failed: <html>\n<p>boom</p>\n</html>");
  // A failed poll leaves the waiting line open, just as a refusal does.
  EXPECT_THAT(broken.out, ::testing::EndsWith("Waiting for approval"));

  // A string interval is rejected while the start reply is read, before any output, so "Visit ..."
  // is printed only after that reply has been checked.
  service->setFault("/api/cli/auth/start", testing::reply(200, R"({"device_code":"d","interval":"5"})"));
  Edges badInterval;
  EXPECT_EQ(signIn(device(service), badInterval.hooks()).error().message,
            "reply member \"interval\" is string, not a whole number");
  EXPECT_EQ(badInterval.out, "");

  service->clearFaults();
  Edges saveFails;
  // The save error comes back unchanged, and the "Token saved" line is not printed.
  saveFails.saveResult = fail("cannot write config");
  EXPECT_EQ(signIn(device(service), saveFails.hooks()).error().message, "cannot write config");
  EXPECT_THAT(saveFails.out, ::testing::Not(HasSubstr("Token saved")));
}

TEST(SignIn, CodePathTradesTheCodeOnce) {
  NoProxyEnv noProxy;
  Service service;
  Edges edges;
  // A non-empty code selects the code path: one exchange request, with no visit text, no polling
  // and no waiting line.
  ASSERT_TRUE(signIn({service.url(), "CLI (box)", "dev-code", false}, edges.hooks()));
  EXPECT_EQ(edges.out, "Signed in as dev\nToken saved to config\n");
  auto requests = service->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/cli/auth/exchange");
  EXPECT_EQ(requests[0].body, R"j({"code":"dev-code","label":"CLI (box)"})j");

  // The status is not examined: a token is enough.
  service->setFault("/api/cli/auth/exchange", testing::reply(200, R"({"status":"whatever","token":"t2"})"));
  Edges any;
  // This exchange reply has no login, so only the save line is printed.
  ASSERT_TRUE(signIn({service.url(), "L", "c", false}, any.hooks()));
  EXPECT_EQ(any.out, "Token saved to config\n");
  EXPECT_EQ(any.saved.at(0).second, "t2");

  service->clearFaults();
  // After clearFaults the service answers an unknown code with an error body, which comes back
  // behind the "request failed: " prefix.
  Edges wrong;
  EXPECT_EQ(signIn({service.url(), "L", "bad-code", false}, wrong.hooks()).error().message,
            "request failed: {\"error\":\"invalid or expired code\"}");
}

// The label flag wins when it is not empty, then "CLI (host)" is used, and "CLI" alone when the
// host name is empty too.
TEST(SignInLabel, FlagThenHostNameThenCLI) {
  EXPECT_EQ(signInLabel("mine", "box"), "mine");
  EXPECT_EQ(signInLabel("", "box"), "CLI (box)");
  EXPECT_EQ(signInLabel("", ""), "CLI");
}

TEST(OpenBrowser, StartsXdgOpenOnlyForWebAddresses) {
  testing::TempDir dir;
  auto log = dir.path() / "opened";
  // The fake xdg-open logs its argument count and its first argument, so the test sees that an
  // address with a space arrives as one argument.
  auto script = dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n");
  // owner_all makes the script executable, since a file written without that permission could not
  // be run.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // PATH holds only the fake bin directory, so no real browser opener can be found.
  testing::ScopedEnv path("PATH", (dir.path() / "bin").string());
  // Neither the file: nor the javascript: address may start the opener, so only the https address
  // should reach the log.
  openBrowser("file:///etc/passwd");
  openBrowser("javascript:alert(1)");
  openBrowser("https://svc.example/device?code=A B");
  auto logged = [&] { return std::filesystem::exists(log) ? testing::readFile(log) : std::string(); };
  // openBrowser does not wait for the opener, so this polls for a complete line, at most 1000 × 5
  // ms = 5 seconds.
  for (int i = 0; i < 1000 && !logged().ends_with("\n"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // "1|" shows that a single argument was passed, and a single line shows that the two non-web
  // addresses were never handed over.
  EXPECT_EQ(testing::readFile(log), "1|https://svc.example/device?code=A B\n");

  testing::ScopedEnv empty("PATH", dir.str());  // no xdg-open at all: nothing happens
  // The call is expected to return normally when no opener exists.
  openBrowser("https://svc.example/");
}

}  // namespace
}  // namespace murmex::service
