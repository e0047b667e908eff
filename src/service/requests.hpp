#pragma once
// Base-URL choice, JSON requests and error replies: what every conversation with the service
// shares.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "error.hpp"
#include "json/record.hpp"

namespace murmex::service {

// The service's public origin, used when nothing else names one.
inline constexpr std::string_view kDefaultBaseURL = "https://murmex.dev";

// Overall time limit of each kind of request. Tests shorten them; the program uses the defaults.
struct Limits {
  std::chrono::milliseconds json{30000};
  std::chrono::milliseconds upload{300000};
  std::chrono::milliseconds version{5000};
};

// --host, else $MURMEX_BASE_URL, else the stored base URL, else the default origin; the first
// that is not empty wins and loses its trailing slashes (so "/" gives an empty base URL).
std::string resolveBaseURL(std::string_view host, const config::Config& config);

// POSTs `payload` as compact JSON (keys in byte order) with Content-Type application/json and,
// when `token` is not empty, "Authorization: Bearer <token>". Returns the body of a 2xx reply;
// any other status gives decodeError's message.
Result<std::string> postJSON(const std::string& url, const std::map<std::string, std::string>& payload,
                             std::string_view token, std::chrono::milliseconds timeout);

// "request failed: " followed by the reply body with white space trimmed at both ends.
Error decodeError(std::string_view body);

// A JSON object from a 2xx reply, read by the service conventions: the first JSON value of
// the body counts (an empty body is "EOF"), member names match exactly or regardless of ASCII
// case (the last match wins), a missing or null member reads as empty, a member of another
// type is an error naming it.
class ReplyObject {
 public:
  ReplyObject() = default;
  ReplyObject(json::Record record, std::string path) : record_(record), path_(std::move(path)) {}

  Result<std::string> string(std::string_view key) const;
  Result<int64_t> integer(std::string_view key) const;
  Result<ReplyObject> object(std::string_view key) const;

 private:
  std::string memberPath(std::string_view key) const;
  json::Record record_;
  std::string path_;
};

// Decodes the first JSON value of `body` as an object (null reads as an empty object). Values
// stay valid while `parser` is neither reused nor destroyed.
Result<ReplyObject> decodeReply(json::Parser& parser, std::string_view body);

}  // namespace murmex::service
