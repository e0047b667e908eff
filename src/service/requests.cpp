/*
 * Holds what every conversation with the service shares: choosing the base URL, sending a JSON
 * POST, turning a failed reply into an error, and reading reply members by type. decodeReply
 * parses the first JSON value into a ReplyObject. Its string, integer and object methods look
 * members up with getFolded, read a missing or null member as empty, and turn any other type into
 * an error that names the dotted member path. A ReplyObject refers into the parser's memory, so
 * the parser must stay alive while it is read.
 */
#include "service/requests.hpp"

#include <cstdlib>

#include "json/writer.hpp"
#include "service/http.hpp"
#include "text/whitespace.hpp"

namespace murmex::service {
namespace {

std::string withoutTrailingSlashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return std::string(s);
}

Error typeError(const std::string& member, const json::Element& value, std::string_view want) {
  return Error{"reply member \"" + member + "\" is " + std::string(json::typeName(value)) +
               ", not " + std::string(want)};
}

}  // namespace

std::string resolveBaseURL(std::string_view host, const config::Config& config) {
  if (!host.empty()) return withoutTrailingSlashes(host);
  const char* env = std::getenv("MURMEX_BASE_URL");
  // An empty variable falls through to the stored base URL.
  if (env && *env) return withoutTrailingSlashes(env);
  if (!config.BaseURL.empty()) return withoutTrailingSlashes(config.BaseURL);
  return std::string(kDefaultBaseURL);
}

Error decodeError(std::string_view body) {
  return Error{"request failed: " + std::string(text::trimSpace(body))};
}

Result<std::string> postJSON(const std::string& url, const std::map<std::string, std::string>& payload,
                             std::string_view token, std::chrono::milliseconds timeout) {
  // The body is a named local because HttpRequest.body only views it, and it must outlive send.
  std::string body = json::compactObject(payload);
  HttpRequest request{.method = "POST", .url = url, .headers = {}, .body = body, .timeout = timeout,
                      .onUploadProgress = {}, .cancel = nullptr};
  if (!token.empty()) request.headers.push_back("Authorization: Bearer " + std::string(token));
  request.headers.push_back("Content-Type: application/json");
  auto reply = send(request);
  if (!reply) return std::unexpected(reply.error());
  // For example, a 403 whose body is "forbidden\n" gives "request failed: forbidden".
  if (reply->status < 200 || reply->status > 299) return std::unexpected(decodeError(reply->body));
  return std::move(reply->body);
}

// Builds names such as "user.login" for errors in nested objects.
std::string ReplyObject::memberPath(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

Result<std::string> ReplyObject::string(std::string_view key) const {
  auto value = record_.getFolded(key);
  if (!value || value->is_null()) return std::string();
  std::string_view s;
  if (value->get_string().get(s) != simdjson::SUCCESS) {
    return std::unexpected(typeError(memberPath(key), *value, "a string"));
  }
  return std::string(s);
}

Result<int64_t> ReplyObject::integer(std::string_view key) const {
  auto value = record_.getFolded(key);
  if (!value || value->is_null()) return 0;
  // Only a value that fits int64 succeeds. Other numbers, such as 2.5 or 1e30, get the range
  // message below, and non-numbers get the type message.
  if (value->is_int64()) return value->get_int64().value_unsafe();
  if (value->is_number()) return fail("reply member \"" + memberPath(key) + "\" is not a whole number in range");
  return std::unexpected(typeError(memberPath(key), *value, "a whole number"));
}

Result<ReplyObject> ReplyObject::object(std::string_view key) const {
  auto value = record_.getFolded(key);
  // A missing nested object keeps its path, so errors in its members are still named fully, and
  // its members all read as empty.
  if (!value || value->is_null()) return ReplyObject({}, memberPath(key));
  json::Object o;
  if (value->get_object().get(o) != simdjson::SUCCESS) {
    return std::unexpected(typeError(memberPath(key), *value, "an object"));
  }
  return ReplyObject(json::Record(o), memberPath(key));
}

Result<ReplyObject> decodeReply(json::Parser& parser, std::string_view body) {
  auto root = json::parseFirstValue(parser, body);
  if (!root) return std::unexpected(root.error());
  // A null root gives an object with no members, so every read from it returns empty.
  if (root->is_null()) return ReplyObject();
  json::Object o;
  if (root->get_object().get(o) != simdjson::SUCCESS) {
    return fail("reply is " + std::string(json::typeName(*root)) + ", not an object");
  }
  return ReplyObject(json::Record(o), "");
}

}  // namespace murmex::service
