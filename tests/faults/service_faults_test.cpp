// The service misbehaving: every failure of an upload ends in one error line and exit status
// 1, leaks no token, leaves the configuration file as it was and leaves no temporary file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "dev_service.hpp"
#include "faults_fixture.hpp"
#include "run_binary.hpp"
#include "service/auth.hpp"
#include "service/update.hpp"
#include "service/upload.hpp"
#include "temp_dir.hpp"

using namespace std::chrono_literals;
using murmex::devservice::DevService;
using murmex::devservice::Fault;
using murmex::testing::countOf;
using murmex::testing::filesBelow;
using murmex::testing::readFile;
using murmex::testing::TempDir;

namespace {

// A fixed token is written into every configuration these tests use, so finding its text in
// output, an error or a request body shows that it leaked.
constexpr std::string_view kToken = "mx-SECRET-7f3a9c41d2";
// The upload endpoint: faults are installed on this path, and the requests made to it are
// inspected.
const std::string kImports = "/api/cli/imports";

// A port on 127.0.0.1 that nothing listens on: bound, read, released.
int closedPort() {
  // Binding to port 0 lets the kernel pick a free port, getsockname reports which port it picked,
  // and closing the socket frees it again, so a later connect to that port is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialising the address leaves sin_port at 0, which is the "any free port" request that
  // bind needs.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // getsockname returns the port in network byte order, and ntohs turns it back into a host
  // number.
  return ntohs(addr.sin_port);
}

// Each test gets fresh home and tmp directories and a started DevService; SetUp asserts the start,
// so a test never talks to a dead service.
class ServiceFaults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.start()); }

  // Runs `import` of one small Codex log against `baseURL` and checks what every failure owes.
  murmex::testing::RunResult importFails(const std::string& baseURL, const std::string& label) {
    // The configuration is pretty-printed text, so the byte-for-byte comparison below proves the
    // failing run did not rewrite it.
    std::string config = "{\n  \"base_url\": \"" + baseURL + "\",\n  \"api_token\": \"" + std::string(kToken) + "\"\n}";
    auto configPath = home.write(".config/murmex/config.json", config);
    auto log = home.write("logs/a.jsonl", "{\"type\":\"message\",\"role\":\"user\",\"content\":\"hi\"}\n");
    // A snapshot taken before the run; comparing it with the directory afterwards shows that no
    // file was added or removed under home.
    auto before = filesBelow(home.path());
    auto env = murmex::testing::baseEnv(home.str());
    // Pointing TMPDIR at tmp puts any temporary file the binary makes where the check below
    // requires an empty directory.
    env["TMPDIR"] = tmp.str();

    auto r = murmex::testing::run({.args = {"import", "-s", "codex", "--path", log.string()}, .env = env});

    EXPECT_EQ(r.status, 1) << label << ": " << r.err;
    // rfind with position 0 only matches at the start, so this asserts that stderr begins with the
    // error prefix.
    EXPECT_EQ(r.err.rfind("murmex: error: ", 0), 0u) << label << ": " << r.err;
    // Exactly one error line, ending in a newline, is what each failure owes.
    EXPECT_EQ(countOf(r.err, "murmex: error:"), 1u) << label;
    EXPECT_TRUE(r.err.ends_with("\n")) << label;
    EXPECT_EQ(r.out.find(kToken), std::string::npos) << label;
    EXPECT_EQ(r.err.find(kToken), std::string::npos) << label;
    EXPECT_EQ(readFile(configPath), config) << label;
    EXPECT_EQ(filesBelow(home.path()), before) << label;
    EXPECT_EQ(filesBelow(tmp.path()), std::vector<std::string>{}) << label;
    return r;
  }

  TempDir home, tmp;
  DevService service;
};

// Each case pairs a fault with a fragment the error must contain; an empty errorPart always
// passes, because find("") returns 0.
TEST_F(ServiceFaults, EachFailureEndsInOneErrorLine) {
  struct Case {
    std::string label;
    Fault fault;
    std::string errorPart;
  } cases[] = {
      {"reset mid-reply", {.status = 200, .body = std::string(4096, ' '), .drop = true}, "Post \"" + service.baseURL()},
      {"redirect loop", {.status = 302, .location = kImports}, "redirect"},
      {"5xx page", {.status = 502, .body = "<html><body><h1>502 Bad Gateway</h1></body></html>", .contentType = "text/html"},
       "request failed: <html>"},
      {"2xx not JSON", {.status = 200, .body = "OK, stored", .contentType = "text/plain"}, ""},
      {"2xx truncated JSON", {.status = 200, .body = "{\"transcript_id\":\"t-1"}, ""},
      {"2xx huge body", {.status = 200, .body = std::string(16u << 20, 'x'), .contentType = "text/plain"}, ""},
      {"413", {.status = 413, .body = "{\"error\":\"request entity too large\"}"}, "request failed: "},
  };
  for (const auto& c : cases) {
    // Faults are cleared first so that the previous case's fault cannot shape this one.
    service.clearFaults();
    service.setFault(kImports, c.fault);
    auto r = importFails(service.baseURL(), c.label);
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << c.label << ": " << r.err;
    // This caps the error line below 4096 bytes, even when the reply was 4096 spaces or 16u << 20
    // = 16,777,216 bytes, so a body is never echoed in full.
    EXPECT_LT(r.err.size(), 4096u) << c.label;
  }
}

// The error must name the full URL that was posted to, which is the base followed by the imports
// path.
TEST_F(ServiceFaults, ConnectionRefused) {
  std::string base = "http://127.0.0.1:" + std::to_string(closedPort());
  auto r = importFails(base, "refused");
  EXPECT_NE(r.err.find("Post \"" + base + kImports + "\": "), std::string::npos) << r.err;
}

// The token goes only to the origin it was configured for: a redirect to another port or
// another host name loses it.
TEST_F(ServiceFaults, RedirectElsewhereDropsTheToken) {
  DevService other;
  ASSERT_TRUE(other.start());
  std::string port = std::to_string(other.port());
  // The first target keeps the host but changes the port; localhost keeps the address but changes
  // the host name, so both count as another origin.
  for (std::string target : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
    other.clearFaults();
    service.clearFaults();
    // A 307 keeps the method and body, so the second service receives a real upload to inspect.
    service.setFault(kImports, {.status = 307, .location = target + kImports});
    std::string config = "{\"base_url\":\"" + service.baseURL() + "\",\"api_token\":\"" + std::string(kToken) + "\"}";
    home.write(".config/murmex/config.json", config);
    auto log = home.write("logs/a.jsonl", "{}\n");
    auto r = murmex::testing::run({.args = {"import", "-s", "codex", "--path", log.string()},
                                   .env = murmex::testing::baseEnv(home.str())});
    ASSERT_FALSE(service.requestsTo(kImports).empty()) << target;
    // The first request, to the configured origin, did carry the token.
    EXPECT_EQ(service.requestsTo(kImports).back().header("Authorization"), "Bearer " + std::string(kToken));
    auto reached = other.requestsTo(kImports);
    ASSERT_FALSE(reached.empty()) << target << ": " << r.err;
    // The redirected request arrives without an Authorization header and without the token
    // anywhere in its body.
    EXPECT_FALSE(reached.back().hasHeader("Authorization")) << target;
    EXPECT_EQ(reached.back().body.find(kToken), std::string::npos) << target;
  }
}

// Time limits are injected: each request kind gives up after its own limit, long before the
// service answers.
TEST_F(ServiceFaults, EveryRequestGivesUpAtItsTimeLimit) {
  // Each of the four endpoints delays its answer by 60s, far beyond the 100ms limits set below.
  for (const char* path : {"/api/cli/imports", "/api/cli/auth/start", "/api/cli/auth/poll", "/download/version"})
    service.setFault(path, {.delay = 60s});
  auto log = home.write("a.jsonl", "{}\n");
  murmex::service::Limits limits{.json = 100ms, .upload = 100ms, .version = 100ms};

  // A success is stored as an empty message, which then fails the "timed out" check below.
  std::vector<std::pair<std::string, std::string>> errors;
  auto upload = murmex::service::uploadImport(service.baseURL(), kToken, "codex", log.string(), "", "",
                                              {.timeout = limits.upload, .showProgress = false});
  errors.emplace_back("upload", upload ? "" : upload.error().message);
  auto start = murmex::service::startAuth(service.baseURL(), "label", limits);
  errors.emplace_back("start", start ? "" : start.error().message);
  auto poll = murmex::service::pollAuth(service.baseURL(), "device", "label", limits);
  errors.emplace_back("poll", poll ? "" : poll.error().message);
  auto version = murmex::service::fetchLatestVersion(service.baseURL(), limits.version);
  errors.emplace_back("version", version ? "" : version.error().message);
  // availableUpdate is expected to report no update, rather than an error, when the version
  // request times out.
  EXPECT_EQ(murmex::service::availableUpdate(service.baseURL(), limits.version), std::nullopt);

  for (const auto& [what, error] : errors) {
    EXPECT_NE(error.find("timed out"), std::string::npos) << what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << what;
    EXPECT_EQ(error.find(kToken), std::string::npos) << what;
  }
}

}  // namespace
