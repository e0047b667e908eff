/*
 * Turns one HttpRequest into one libcurl easy transfer and returns the status and the body. send
 * checks the scheme, gets the lazily loaded CurlApi, builds the header list, picks the proxy from
 * the environment, sets the options and performs the transfer. unique_ptr deleters free the handle
 * and the header list on every return path. hostOf, isLoopbackHost and chooseProxy decide
 * proxying, while checkScheme and methodLabel also serve other callers for URL checks and error
 * text. The progress callback reads the same HttpRequest, so cancellation and upload progress rely
 * on send blocking until the transfer ends.
 */
#include "service/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "service/curl_lib.hpp"

namespace murmex::service {
namespace {

// 1 MiB. A POST body above this size raises libcurl's upload buffer to it.
constexpr long kLargeBody = 1L << 20;

bool startsWithFolded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

bool isHttps(std::string_view url) { return startsWithFolded(url, "https://"); }

// The host part of an absolute URL, brackets of an IPv6 literal removed.
std::string_view hostOf(std::string_view url) {
  // Without "://" the host is empty, and isLoopbackHost then answers false.
  size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) {
    size_t close = rest.find(']');
    return close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

// The upper-case name wins. An empty value counts as unset, so HTTPS_PROXY="" falls back to
// https_proxy.
const char* firstSet(const GetEnv& getenv, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

// The deleters carry the table because the free functions come from the loaded library, not from
// symbols linked in.
struct EasyDeleter {
  const CurlApi* api;
  void operator()(CURL* handle) const { api->easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends each received chunk to the std::string given as WRITEDATA. Returning the full size tells
// libcurl that the whole chunk was taken.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A non-zero return abandons the transfer. The download counts are ignored, and only the upload
// counts reach the hook.
int reportProgress(void* hook, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow) {
  const auto& request = *static_cast<const HttpRequest*>(hook);
  if (request.cancel && request.cancel->load()) return 1;  // abandons the transfer
  if (request.onUploadProgress) {
    request.onUploadProgress(static_cast<uint64_t>(ulNow), static_cast<uint64_t>(ulTotal));
  }
  return 0;
}

std::string transportError(const HttpRequest& request, std::string_view cause) {
  return methodLabel(request.method) + " \"" + request.url + "\": " + std::string(cause);
}

}  // namespace

// For example, "gET" gives "Get", and an empty method gives "".
std::string methodLabel(std::string_view method) {
  std::string label;
  for (char c : method) label += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

Result<void> checkScheme(std::string_view url) {
  if (startsWithFolded(url, "http://") || startsWithFolded(url, "https://")) return {};
  std::string scheme;
  // The scheme is empty when there is no "://", so "example.com" gives unsupported protocol scheme
  // "".
  if (size_t end = url.find("://"); end != std::string_view::npos) scheme = url.substr(0, end);
  return fail("unsupported protocol scheme \"" + scheme +
              "\" (the base URL must begin with http:// or https://)");
}

bool isLoopbackHost(std::string_view url) {
  std::string host(hostOf(url));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

ProxyChoice chooseProxy(std::string_view url, const GetEnv& getenv) {
  ProxyChoice choice;
  const char* proxy = isHttps(url) ? firstSet(getenv, "HTTPS_PROXY", "https_proxy")
                                   : firstSet(getenv, "HTTP_PROXY", "http_proxy");
  // A loopback URL gets no proxy even when one is set.
  if (proxy && !isLoopbackHost(url)) choice.proxy = proxy;
  if (const char* noProxy = firstSet(getenv, "NO_PROXY", "no_proxy")) {
    choice.noProxy = std::string(noProxy) + ",";
  }
  // A redirect may lead to a loopback address: libcurl checks this list on every hop.
  choice.noProxy += "localhost,127.0.0.0/8,::1";
  return choice;
}

Result<HttpReply> send(const HttpRequest& request) {
  if (auto ok = checkScheme(request.url); !ok) {
    return fail(transportError(request, ok.error().message));
  }
  auto loadedApi = curlApi();
  if (!loadedApi) return fail(transportError(request, loadedApi.error().message));
  const CurlApi& api = **loadedApi;

  // easy_init can return null, which is checked below.
  EasyHandle handle(api.easy_init(), EasyDeleter{&api});
  if (!handle) return fail(transportError(request, "cannot create a libcurl handle"));
  CURL* h = handle.get();

  // Suppress "Expect: 100-continue": servers that ignore it would stall large bodies.
  Slist headers(api.slist_append(nullptr, "Expect:"), SlistDeleter{&api});
  for (const std::string& line : request.headers) {
    // On null, the old list is still owned by headers and is freed on return. Otherwise releasing
    // first keeps reset from freeing a list that grown may still head.
    curl_slist* grown = api.slist_append(headers.get(), line.c_str());
    if (!grown) return fail(transportError(request, "out of memory"));
    headers.release();
    headers.reset(grown);
  }

  // libcurl's detailed message lands here and is preferred over easy_strerror's generic one.
  char errbuf[CURL_ERROR_SIZE] = {};
  HttpReply reply;
  // Reads the real environment; chooseProxy takes its reader as a parameter, so tests can pass
  // their own.
  ProxyChoice proxy = chooseProxy(request.url, [](const char* name) { return std::getenv(name); });

  api.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its timeouts, which matters when a worker thread sends,
  // as the update check does.
  api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  api.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  api.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Set explicitly so that the environment is read by our rules, not libcurl's.
  api.easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
  api.easy_setopt(h, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
  api.easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  // The method is compared through methodLabel, so "post" also counts. Any other method is sent as
  // GET.
  if (methodLabel(request.method) == "Post") {
    api.easy_setopt(h, CURLOPT_POST, 1L);
    api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // POSTFIELDS keeps only the pointer, so the viewed body must stay alive until easy_perform
    // returns. An empty view may have null data, hence "".
    api.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
    // libcurl copies the body through its upload buffer: 64 KiB by default, which costs a
    // round of its event loop per 64 KiB on large uploads.
    if (request.body.size() > static_cast<size_t>(kLargeBody)) api.easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kLargeBody);
  } else {
    api.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // The callback is installed only when something needs it; otherwise progress reporting stays
  // off.
  if (request.onUploadProgress || request.cancel) {
    api.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &reportProgress);
    api.easy_setopt(h, CURLOPT_XFERINFODATA, &request);
  }

  // A non-2xx status is not an error here; callers check reply.status themselves.
  if (CURLcode rc = api.easy_perform(h); rc != CURLE_OK) {
    return fail(transportError(request, errbuf[0] ? errbuf : api.easy_strerror(rc)));
  }
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace murmex::service
