// The update notice: version parsing and comparison, and the check against the service.
#include "service/update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"

#include <thread>

namespace murmex::service {
namespace {

using testing::NoProxyEnv;
using testing::Service;

// The cases fix the accepted form: an optional lowercase v, possibly followed by spaces, then
// dot-separated integers that may carry a sign and leading zeros, with whitespace allowed around
// the whole text. Whitespace before the v, an uppercase V, a suffix such as -beta, an empty
// component, a trailing dot, a lone sign or a double sign all give no version.
TEST(ParseVersion, DottedSignedIntegersWithAnOptionalV) {
  using V = std::vector<int64_t>;
  struct Case {
    std::string text;
    std::optional<V> want;
  };
  // "9223372036854775807" is INT64_MAX and parses. One more, "9223372036854775808", overflows and
  // is rejected rather than wrapped or clamped.
  const std::vector<Case> cases{
      {"0.2.0", V{0, 2, 0}},     {"v0.3.0", V{0, 3, 0}},    {" 0.3.0 ", V{0, 3, 0}},
      {"v 1.2", V{1, 2}},        {"007.+1.-2", V{7, 1, -2}}, {"9223372036854775807", V{INT64_MAX}},
      {"V0.3.0", {}},            {" v0.3.0", {}},           {"0.3.0-beta", {}},
      {"1..0", {}},              {"", {}},                  {"v", {}},
      {"1.", {}},                {"+", {}},                 {"1.2 .3", {}},
      {"9223372036854775808", {}}, {"1.0x1", {}},          {"--1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseVersion(c.text), c.want) << "'" << c.text << "'";
}

TEST(VersionGreater, NumericComponentWise) {
  struct Case {
    std::string a, b;
    bool want;
  };
  const std::vector<Case> cases{
      {"0.2.1", "0.2.0", true},  {"0.2.0", "0.2.0", false}, {"0.2", "0.2.0", false},
      {"0.10.0", "0.2.0", true}, {"1", "0.2.0", true},      {"0.1.9", "0.2.0", false},
      {"v0.3.0", "0.2.0", true}, {"bad", "0.2.0", false},   {"0.3.0", "bad", false},
      {"0.2.0.1", "0.2", true},  {"-1", "0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(versionGreater(c.a, c.b), c.want) << c.a << " > " << c.b;
}

// The expected notice shows the current version as 0.2.0. A notice appears only when the served
// text parses and compares greater. It repeats the served text exactly, including a leading v and
// surrounding spaces such as " 0.3.0 ".
TEST(UpdateNotice, PrintedOnlyForANewerVersion) {
  NoProxyEnv noProxy;
  Service service;
  struct Case {
    std::string latest;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases{
      {"0.2.1", "0.2.1"}, {"0.2.0", {}},          {"0.2", {}},         {"0.10.0", "0.10.0"},
      {"v0.3.0", "v0.3.0"}, {"V0.3.0", {}},        {"0.3.0-beta", {}},  {"1..0", {}},
      {"", {}},           {"1", "1"},             {" 0.3.0 ", " 0.3.0 "},
  };
  for (const Case& c : cases) {
    // One service is reused for every case. Each round first reconfigures the version it serves,
    // and only then checks for an update.
    service->configure([&](devservice::Options& o) { o.latestVersion = c.latest; });
    auto update = availableUpdate(service.url());
    // If only one side has a value, the loop stops here, so the notice is formatted only when both
    // agree that an update exists.
    ASSERT_EQ(update.has_value(), c.shown.has_value()) << c.latest;
    if (!update) continue;
    EXPECT_EQ(updateNotice(*update), "A newer murmex CLI is available: " + *c.shown +
                                         " (current 0.2.0)\nUpdate with:\n  curl -fsSL " + service.url() +
                                         "/install.sh | bash\n\n");
  }
}

// Each fault replaces the reply on the version path in turn: an error status, HTML, a non-string
// version, an empty body and a reply delayed 10 s. All must yield no update. The 150 ms limit
// turns the delayed reply into a quiet failure instead of a 10-second wait.
TEST(UpdateNotice, EveryFailureIsSilent) {
  NoProxyEnv noProxy;
  Service service;
  devservice::Fault slow;
  slow.delay = std::chrono::milliseconds(10000);
  const std::vector<devservice::Fault> faults{
      testing::reply(404, "not found"), testing::reply(200, "<html>new!</html>", "text/html"),
      testing::reply(200, R"({"version":7})"), testing::reply(200, ""), slow};
  for (const auto& fault : faults) {
    service->setFault("/download/version", fault);
    EXPECT_FALSE(availableUpdate(service.url(), std::chrono::milliseconds(150))) << fault.body;
  }
  // A connection to this address and a base URL without a scheme also end in no update rather than
  // an error.
  EXPECT_FALSE(availableUpdate("http://127.0.0.1:9"));
  EXPECT_FALSE(availableUpdate("no-scheme.example"));
}

// The member name matches regardless of case ("VERSION"), other members are ignored, and the value
// keeps its spaces. For a non-success status, the error carries the reply body with its
// surrounding spaces trimmed ("  down  " becomes "down").
TEST(UpdateNotice, FetchLatestVersionPassesTheTextUnchanged) {
  NoProxyEnv noProxy;
  Service service;
  service->setFault("/download/version", testing::reply(200, R"({"VERSION":" v1.0 ","other":1})"));
  EXPECT_EQ(fetchLatestVersion(service.url()).value(), " v1.0 ");
  service->setFault("/download/version", testing::reply(503, "  down  "));
  EXPECT_EQ(fetchLatestVersion(service.url()).error().message, "request failed: down");
}

TEST(UpdateNotice, InstallCommandUsesTheBaseURLWithoutTrailingSlash) {
  // The trailing slash of the base URL is dropped before /install.sh is appended, so the command
  // has no double slash.
  auto update = updateFor("https://svc.example/", "0.9.0", "0.2.0");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->installCommand, "curl -fsSL https://svc.example/install.sh | bash");
  // Equal latest and current versions produce no update.
  EXPECT_FALSE(updateFor("https://svc.example", "0.2.0", "0.2.0"));
}

TEST(UpdateCheck, RunsInTheBackgroundAndKeepsItsLimit) {
  NoProxyEnv noProxy;
  Service service;
  service->configure([](devservice::Options& o) { o.latestVersion = "0.9.0"; });
  // start returns while the fetch runs elsewhere. result() yields the outcome once the fetch is
  // done, so asking right away still sees 0.9.0.
  auto check = UpdateCheck::start(service.url());
  ASSERT_TRUE(check.result());
  EXPECT_EQ(check.result()->latest, "0.9.0");

  devservice::Fault slow;
  slow.delay = std::chrono::milliseconds(10000);
  service->setFault("/download/version", slow);
  // With a 150 ms limit against a 10-second reply, result() gives up at the limit and reports no
  // update.
  auto late = UpdateCheck::start(service.url(), std::chrono::milliseconds(150));
  EXPECT_FALSE(late.result());
}

// Destroying a check whose result was never asked for must not wait for the reply or for the
// limit.
TEST(UpdateCheck, AbandonedWhenNeverPrinted) {
  NoProxyEnv noProxy;
  Service service;
  devservice::Fault silent;
  silent.delay = std::chrono::seconds(60);
  service->setFault("/download/version", silent);
  auto begin = std::chrono::steady_clock::now();
  {
    // The sleep loop keeps the scope open until the request has reached the service. This way the
    // destructor runs while the fetch is still in flight, not before it began.
    auto check = UpdateCheck::start(service.url(), std::chrono::seconds(60));
    while (service->requestsTo("/download/version").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Waiting out the reply or the limit would take a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

}  // namespace
}  // namespace murmex::service
