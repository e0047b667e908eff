/*
 * Asks the service for the latest CLI version and, when it is newer than kVersion, tells the user
 * how to update. fetchLatestVersion GETs /download/version and reads its "version" member.
 * parseVersion and versionGreater compare dotted whole numbers, and updateFor builds the notice
 * data only for a newer version. availableUpdate turns every failure into no update. UpdateCheck
 * runs the same check on a worker thread that shares a State with it: result joins the worker, and
 * the destructor sets the cancel flag before joining.
 */
#include "service/update.hpp"

#include <charconv>
#include <cstdio>

#include "service/http.hpp"
#include "text/whitespace.hpp"
#include "version.hpp"

namespace murmex::service {
namespace {

std::string withoutTrailingSlashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return std::string(s);
}

// Takes an optional sign and then ASCII digits only. For example, "+7" gives 7, "-2" gives -2, and
// "7a" or "" give nullopt.
std::optional<int64_t> parseComponent(std::string_view piece) {
  std::string_view digits = piece;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a leading '-' but not '+'.
  std::string_view number = piece.starts_with('+') ? digits : piece;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports a value outside int64, such as "99999999999999999999", and that piece
  // fails.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<std::string> fetchLatestVersion(std::string_view baseURL, std::chrono::milliseconds timeout,
                                       const std::atomic<bool>* cancel) {
  HttpRequest request{.method = "GET", .url = std::string(baseURL) + "/download/version", .headers = {},
                      .body = {}, .timeout = timeout, .onUploadProgress = {}, .cancel = cancel};
  auto reply = send(request);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status < 200 || reply->status > 299) return std::unexpected(decodeError(reply->body));
  json::Parser parser;
  auto decoded = decodeReply(parser, reply->body);
  if (!decoded) return std::unexpected(decoded.error());
  // A missing version reads as "", which parseVersion rejects, so no update is shown.
  return decoded->string("version");
}

std::optional<std::vector<int64_t>> parseVersion(std::string_view text) {
  // The 'v' is stripped before trimming, so "v 1.2" parses but " v1" does not.
  if (text.starts_with('v')) text.remove_prefix(1);
  text = text::trimSpace(text);
  if (text.empty()) return std::nullopt;
  std::vector<int64_t> parts;
  for (;;) {
    size_t dot = text.find('.');
    // substr(0, npos) takes the rest of the text. An empty piece, as in "1..2" or "1.", fails the
    // whole version.
    auto value = parseComponent(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts.push_back(*value);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool versionGreater(std::string_view a, std::string_view b) {
  auto left = parseVersion(a);
  auto right = parseVersion(b);
  // If either side does not parse, the answer is false and no notice is printed.
  if (!left || !right) return false;
  // Missing components count as 0, so "1.2" and "1.2.0" are equal and neither is greater.
  for (size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
    int64_t x = i < left->size() ? (*left)[i] : 0;
    int64_t y = i < right->size() ? (*right)[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::optional<Update> updateFor(std::string_view baseURL, std::string_view latest, std::string_view current) {
  if (!versionGreater(latest, current)) return std::nullopt;
  // The trailing slashes are removed so the command never contains "//install.sh".
  return Update{std::string(current), std::string(latest),
                "curl -fsSL " + withoutTrailingSlashes(baseURL) + "/install.sh | bash"};
}

std::optional<Update> availableUpdate(std::string_view baseURL, std::chrono::milliseconds timeout,
                                      const std::atomic<bool>* cancel) {
  auto latest = fetchLatestVersion(baseURL, timeout, cancel);
  if (!latest) return std::nullopt;
  return updateFor(baseURL, *latest, kVersion);
}

std::string updateNotice(const Update& update) {
  return "A newer murmex CLI is available: " + update.latest + " (current " + update.current +
         ")\nUpdate with:\n  " + update.installCommand + "\n\n";
}

namespace {
void printNotice(const std::optional<Update>& update) {
  if (!update) return;
  std::string text = updateNotice(*update);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

void printUpdateNotice(std::string_view baseURL, std::chrono::milliseconds timeout) {
  printNotice(availableUpdate(baseURL, timeout));
}

UpdateCheck UpdateCheck::start(std::string baseURL, std::chrono::milliseconds timeout) {
  UpdateCheck check;
  check.state_ = std::make_shared<State>();
  // The worker holds its own reference to State and passes its cancel flag as the request's
  // cancel, so the flag stays valid for as long as the request runs.
  check.worker_ = std::thread([state = check.state_, base = std::move(baseURL), timeout] {
    state->update = availableUpdate(base, timeout, &state->cancel);
  });
  return check;
}

// A command that ends before it prints the notice (an error, a cancelled picker) must not wait
// for a slow service: the request is abandoned. The worker is still joined, so that no request
// is in flight while the process exits and the TLS library tears itself down.
UpdateCheck::~UpdateCheck() {
  // The worker is not joinable after result() has joined it, or in a default or moved-from check,
  // and then there is nothing to cancel.
  if (!worker_.joinable()) return;
  state_->cancel = true;
  worker_.join();
}

const std::optional<Update>& UpdateCheck::result() {
  // Joins only on the first call, so later calls return the stored result at once.
  if (worker_.joinable()) worker_.join();
  return state_->update;
}

void UpdateCheck::print() { printNotice(result()); }

}  // namespace murmex::service
