#pragma once
// Signing in: the device-authorization exchange, the code exchange, and the flow of `login`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "service/requests.hpp"

namespace murmex::service {

struct AuthStart {
  std::string DeviceCode;
  std::string UserCode;
  std::string VerificationURL;
  std::string ExpiresAt;  // read, not used: the service decides when a code expires
  int64_t Interval = 5;   // seconds between polls, never below 1
};

struct AuthPoll {
  std::string Status;  // "authorized", "expired", "access_denied", anything else: undecided
  std::string Token;
  std::string Login;
  std::string Name;
};

// An interval of 0, absent or negative becomes 5 seconds (a negative one would poll in a busy
// loop).
Result<AuthStart> startAuth(std::string_view baseURL, std::string_view label, const Limits& limits = {});
Result<AuthPoll> pollAuth(std::string_view baseURL, std::string_view deviceCode, std::string_view label,
                          const Limits& limits = {});
Result<AuthPoll> exchangeAuth(std::string_view baseURL, std::string_view code, std::string_view label,
                              const Limits& limits = {});

// The --label value, else "CLI (<host name>)", else "CLI".
std::string signInLabel(std::string_view flag, std::string_view hostName);
// The system's host name, or "" when it cannot be read.
std::string hostName();

// Starts xdg-open with `url` as its only argument, standard streams on /dev/null, in its own
// session, never waited for. Does nothing when the address is not http or https, or when
// xdg-open cannot start.
void openBrowser(const std::string& url);

struct SignInRequest {
  std::string baseURL;
  std::string label;
  std::string code;  // not empty: trade this code instead of the device exchange
  bool noBrowser = false;
};

// The edges of the sign-in flow, replaceable in tests.
struct SignInHooks {
  std::function<void(std::string_view)> print;  // standard output, flushed
  std::function<void(std::chrono::seconds)> sleep;
  std::function<void(const std::string&)> openBrowser;
  std::function<Result<void>(std::string_view baseURL, std::string_view token)> save;
  Limits limits;
};

// stdout, a real sleep, openBrowser and config::saveConfig.
SignInHooks defaultSignInHooks();

// The whole of `login` after the base URL and the label are known.
Result<void> signIn(const SignInRequest& request, const SignInHooks& hooks);

}  // namespace murmex::service
