/*
 * Signs the CLI in to the service, either through the device flow (start, print the code, poll
 * until the service decides) or through a single exchange of a code the user already has, and then
 * saves the returned token. Every request is a JSON POST through postJSON, and every reply is read
 * with a ReplyObject, so a missing member reads as empty and a member of the wrong type fails the
 * whole step. signIn chooses the path by whether the request carries a code. waitForApproval needs
 * startAuth's device code and interval before each pollAuth. Printing, sleeping, opening the
 * browser and saving go only through SignInHooks.
 */
#include "service/auth.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "config/config.hpp"
#include "service/http.hpp"

// Declared here so that posix_spawnp can hand xdg-open this process's own environment.
extern char** environ;

namespace murmex::service {
namespace {

constexpr int64_t kDefaultInterval = 5;

// Reads a poll or exchange reply member by member, and the first member of the wrong type ends
// decoding with its error. Absent members become "", so an undecided reply without a token still
// decodes, and signIn is where an empty token is rejected. The parser is local, so every value is
// copied into a std::string before it goes out of scope.
Result<AuthPoll> decodePoll(const std::string& body) {
  json::Parser parser;
  auto reply = decodeReply(parser, body);
  if (!reply) return std::unexpected(reply.error());
  AuthPoll poll;
  auto status = reply->string("status");
  if (!status) return std::unexpected(status.error());
  auto token = reply->string("token");
  if (!token) return std::unexpected(token.error());
  // A missing or null "user" gives an empty ReplyObject, whose login and name then read as "".
  auto user = reply->object("user");
  if (!user) return std::unexpected(user.error());
  auto login = user->string("login");
  if (!login) return std::unexpected(login.error());
  auto name = user->string("name");
  if (!name) return std::unexpected(name.error());
  return AuthPoll{*status, *token, *login, *name};
}

// Sends no token, so poll and exchange requests carry no Authorization header.
Result<AuthPoll> postForPoll(const std::string& url, const std::map<std::string, std::string>& payload,
                             const Limits& limits) {
  auto body = postJSON(url, payload, "", limits.json);
  if (!body) return std::unexpected(body.error());
  return decodePoll(*body);
}

// An empty label leaves the member out rather than sending "label": "". emplace does not overwrite
// a "label" key that is already in the map.
std::map<std::string, std::string> withLabel(std::map<std::string, std::string> members,
                                             std::string_view label) {
  if (!label.empty()) members.emplace("label", label);
  return members;
}

// fwrite writes the text as it is, with no format parsing. The flush makes "Waiting for approval"
// and each dot appear before the next sleep.
void printToStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

Result<AuthStart> startAuth(std::string_view baseURL, std::string_view label, const Limits& limits) {
  auto body = postJSON(std::string(baseURL) + "/api/cli/auth/start", withLabel({}, label), "", limits.json);
  if (!body) return std::unexpected(body.error());
  json::Parser parser;
  auto reply = decodeReply(parser, *body);
  if (!reply) return std::unexpected(reply.error());
  AuthStart start;
  // Fills the four string fields from a table that pairs each member name with its field. A member
  // of the wrong type returns at once, and the partly filled start is discarded.
  for (auto [key, field] : {std::pair{"device_code", &start.DeviceCode}, {"user_code", &start.UserCode},
                            {"verification_url", &start.VerificationURL}, {"expires_at", &start.ExpiresAt}}) {
    auto value = reply->string(key);
    if (!value) return std::unexpected(value.error());
    *field = std::move(*value);
  }
  auto interval = reply->integer("interval");
  if (!interval) return std::unexpected(interval.error());
  // For example, an interval of 0 or -3 becomes 5, and an interval of 2 stays 2, so the poll loop
  // always sleeps at least one second.
  start.Interval = *interval > 0 ? *interval : kDefaultInterval;
  return start;
}

Result<AuthPoll> pollAuth(std::string_view baseURL, std::string_view deviceCode, std::string_view label,
                          const Limits& limits) {
  return postForPoll(std::string(baseURL) + "/api/cli/auth/poll",
                     withLabel({{"device_code", std::string(deviceCode)}}, label), limits);
}

Result<AuthPoll> exchangeAuth(std::string_view baseURL, std::string_view code, std::string_view label,
                              const Limits& limits) {
  return postForPoll(std::string(baseURL) + "/api/cli/auth/exchange",
                     withLabel({{"code", std::string(code)}}, label), limits);
}

std::string signInLabel(std::string_view flag, std::string_view host) {
  // For example, an empty flag with the host "box" gives "CLI (box)", and both empty give "CLI".
  if (!flag.empty()) return std::string(flag);
  if (!host.empty()) return "CLI (" + std::string(host) + ")";
  return "CLI";
}

std::string hostName() {
  char name[256] = {};
  // The buffer is zeroed and the call may use one byte less than its size, so even a truncated
  // name keeps a terminating NUL.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

void openBrowser(const std::string& url) {
  // Nothing is spawned for an address that is not http or https.
  if (!checkScheme(url)) return;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  for (int fd : {0, 1, 2}) {
    // In the child, stdin is read-only on /dev/null and stdout and stderr are write-only on it, so
    // xdg-open's output cannot mix with the CLI's.
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) == 0) {
    // The child starts in a session of its own rather than the terminal's.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The result is not checked. When xdg-open fails, the address printed before is still there
    // for the user to open.
    posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_destroy(&actions);
}

SignInHooks defaultSignInHooks() {
  return SignInHooks{
      .print = printToStdout,
      .sleep = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); },
      .openBrowser = openBrowser,
      .save = [](std::string_view base, std::string_view token) { return config::saveConfig(base, token); },
      .limits = {},
  };
}

namespace {

// The device path up to the final reply: start, show the code, poll until decided.
Result<AuthPoll> waitForApproval(const SignInRequest& request, const SignInHooks& hooks) {
  auto start = startAuth(request.baseURL, request.label, hooks.limits);
  if (!start) return std::unexpected(start.error());
  hooks.print("Visit " + start->VerificationURL + " and enter code " + start->UserCode + "\n");
  if (!request.noBrowser) hooks.openBrowser(start->VerificationURL);
  hooks.print("Waiting for approval");
  for (;;) {
    auto poll = pollAuth(request.baseURL, start->DeviceCode, request.label, hooks.limits);
    // A transport or decode error ends the wait at once, without a retry.
    if (!poll) return poll;
    if (poll->Status == "authorized") {
      hooks.print("\n");
      return poll;
    }
    // Any other status, including "", counts as pending: the loop prints a dot and sleeps the
    // interval.
    if (poll->Status == "expired") return fail("authorization expired");
    if (poll->Status == "access_denied") return fail("authorization denied");
    hooks.print(".");
    hooks.sleep(std::chrono::seconds(start->Interval));
  }
}

}  // namespace

Result<void> signIn(const SignInRequest& request, const SignInHooks& hooks) {
  // A non-empty code takes the single exchange: no code is printed, no browser opens and nothing
  // is polled.
  auto final = request.code.empty() ? waitForApproval(request, hooks)
                                    : exchangeAuth(request.baseURL, request.code, request.label, hooks.limits);
  if (!final) return std::unexpected(final.error());
  // A reply can decode without a token, because a missing member reads as "".
  if (final->Token.empty()) return fail("missing token in response");
  // The success lines are printed only after the save has succeeded.
  if (auto saved = hooks.save(request.baseURL, final->Token); !saved) return saved;
  if (!final->Login.empty()) hooks.print("Signed in as " + final->Login + "\n");
  hooks.print("Token saved to config\n");
  return {};
}

}  // namespace murmex::service
