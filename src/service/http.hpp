#pragma once
// The one HTTP layer: every request of the program goes through send().
//
// TLS is verified against the system's authorities; one overall time limit covers connecting,
// redirects and the whole body; redirects are followed (at most 10, only to http and https);
// libcurl's own rule keeps Authorization from reaching another host or port after a redirect.
// No User-Agent of our own, no retries, no "Expect: 100-continue".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace murmex::service {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string_view body;             // sent for POST, not copied
  std::chrono::milliseconds timeout{30000};
  // Called now and then while the body goes out (bytes sent so far, total).
  std::function<void(uint64_t sent, uint64_t total)> onUploadProgress;
  // When set and it becomes true, the transfer is abandoned (noticed within about a second).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpReply {
  long status = 0;
  std::string body;
};

// Sends one request. A transport failure reads `Post "URL": cause`.
Result<HttpReply> send(const HttpRequest& request);

// "POST" -> "Post": how transport errors name the method.
std::string methodLabel(std::string_view method);

// The URL must begin with http:// or https:// (any letter case); libcurl would otherwise guess
// a scheme, and a bearer token could travel in the clear to a host nobody named.
Result<void> checkScheme(std::string_view url);

// The proxy for one URL, from the environment: HTTPS_PROXY/https_proxy for https URLs,
// HTTP_PROXY/http_proxy for http URLs (upper case first; empty means unset). `noProxy` is
// NO_PROXY/no_proxy plus the loopback names, which are never proxied. An empty `proxy` means
// a direct connection.
struct ProxyChoice {
  std::string proxy;
  std::string noProxy;
};
using GetEnv = std::function<const char*(const char*)>;
ProxyChoice chooseProxy(std::string_view url, const GetEnv& getenv);

// Whether the URL's host is localhost or a loopback address.
bool isLoopbackHost(std::string_view url);

}  // namespace murmex::service
