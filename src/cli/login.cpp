#include "cli/commands.hpp"
#include "config/config.hpp"
#include "service/auth.hpp"
#include "service/requests.hpp"
#include "text/whitespace.hpp"

namespace murmex::cli {

Result<void> run(const LoginCmd& cmd) {
  config::setConfigPathOverride(std::string(text::trimSpace(cmd.ConfigPath)));
  // An unreadable or malformed file does not stop a sign-in: a successful one replaces it.
  config::Config stored = config::loadConfig().value_or(config::Config{});
  service::SignInRequest request{
      .baseURL = service::resolveBaseURL(cmd.Host, stored),
      .label = service::signInLabel(cmd.Label, service::hostName()),
      .code = cmd.Code,
      .noBrowser = cmd.NoBrowser,
  };
  return service::signIn(request, service::defaultSignInHooks());
}

}  // namespace murmex::cli
