// The HTTP layer: URL checks, proxies, redirects, time limits and transport errors.
#include "service/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "fixture.hpp"
#include "service/requests.hpp"
#include "support/temp_dir.hpp"

namespace murmex::service {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::NoProxyEnv;
using testing::ScopedEnv;
using testing::Service;

// This builds a GET with no body, no upload callback and a 5000 ms limit, and tests change the
// method or limit afterwards as needed.
HttpRequest get(std::string url, std::vector<std::string> headers = {}) {
  return HttpRequest{.method = "GET", .url = std::move(url), .headers = std::move(headers), .body = {},
                     .timeout = std::chrono::milliseconds(5000), .onUploadProgress = {}};
}

TEST(HttpScheme, OnlyHttpAndHttpsAreAccepted) {
  struct Case {
    std::string url;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"http://h/x", true},
                                         {"https://h/x", true},
                                         {"HTTPS://h/x", true},
                                         {"127.0.0.1:8080/x", false},
                                         {"example.com/api", false},
                                         {"/api/cli/auth/start", false},
                                         {"", false},
                                         {"ftp://h/x", false},
                                         {"file:///etc/passwd", false}}) {
    EXPECT_EQ(checkScheme(c.url).has_value(), c.ok) << c.url;
  }
  // The error quotes the scheme it found and says what the base URL must start with.
  EXPECT_EQ(checkScheme("ftp://h").error().message,
            "unsupported protocol scheme \"ftp\" (the base URL must begin with http:// or https://)");
}

TEST(HttpScheme, SchemelessURLFailsBeforeAnyConnection) {
  NoProxyEnv noProxy;
  // The exact error, with the method in title case and an empty scheme, shows the request was
  // rejected by the scheme check rather than by a failed connection.
  auto reply = send(get("127.0.0.1:9/download/version"));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message,
            "Get \"127.0.0.1:9/download/version\": unsupported protocol scheme \"\" (the base URL must begin "
            "with http:// or https://)");
}

TEST(HttpProxy, ChoiceFollowsTheURLSchemeAndSkipsLoopback) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string url;
    std::string proxy;
  };
  const std::vector<Case> cases{
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://svc.example/x", "http://p1:1"},
      {{{"http_proxy", "http://p2:2"}}, "http://svc.example/x", "http://p2:2"},
      {{{"HTTP_PROXY", "http://p1:1"}, {"http_proxy", "http://p2:2"}}, "http://svc.example/x", "http://p1:1"},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://p2:2"}}, "http://svc.example/x", "http://p2:2"},
      {{{"HTTP_PROXY", "http://p1:1"}}, "https://svc.example/x", ""},
      {{{"HTTPS_PROXY", "http://p3:3"}}, "https://svc.example/x", "http://p3:3"},
      {{{"https_proxy", "http://p4:4"}}, "HTTPS://svc.example/x", "http://p4:4"},
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://127.0.0.1:8080/x", ""},
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://127.8.9.10/x", ""},
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://LOCALHOST:80/x", ""},
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://[::1]:80/x", ""},
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://user@127.0.0.1/x", ""},
      {{{"HTTP_PROXY", "http://p1:1"}}, "http://128.0.0.1/x", "http://p1:1"},
      {{{"ALL_PROXY", "http://p5:5"}}, "http://svc.example/x", ""},
  };
  for (const Case& c : cases) {
    // chooseProxy reads variables only through this lookup, which returns nullptr for names the
    // case does not set.
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    ProxyChoice choice = chooseProxy(c.url, env);
    EXPECT_EQ(choice.proxy, c.proxy) << c.url;
    // With no no_proxy value, the exclusion list is exactly the loopback list.
    EXPECT_EQ(choice.noProxy, "localhost,127.0.0.0/8,::1") << c.url;
  }
  auto withNoProxy = [](const char* name) -> const char* {
    return std::string_view(name) == "no_proxy" ? "corp.example,.internal" : nullptr;
  };
  // Existing no_proxy entries stay first, and the loopback list is appended after them.
  EXPECT_EQ(chooseProxy("http://x/", withNoProxy).noProxy, "corp.example,.internal,localhost,127.0.0.0/8,::1");
}

TEST(HttpProxy, UpperCaseHttpProxyIsUsedForHttpURLs) {
  NoProxyEnv noProxy;
  // RawCapture answers every connection with this fixed raw reply, so it can act as the proxy and
  // record what it received.
  devservice::RawCapture proxy("HTTP/1.1 200 OK\r\nContent-Length: 19\r\nConnection: close\r\n\r\n{\"version\":\"9.9.9\"}");
  ScopedEnv env("HTTP_PROXY", proxy.baseURL());
  auto reply = send(get("http://svc.example/download/version"));
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->body, "{\"version\":\"9.9.9\"}");
  // A proxied request line carries the absolute URL rather than just the path.
  EXPECT_THAT(proxy.request(), StartsWith("GET http://svc.example/download/version HTTP/1.1\r\n"));
}

TEST(HttpProxy, LoopbackIsNeverProxied) {
  NoProxyEnv noProxy;
  Service service;
  ScopedEnv upper("HTTP_PROXY", "http://127.0.0.1:9");  // nothing listens there
  ScopedEnv lower("http_proxy", "http://127.0.0.1:9");
  // The request succeeds, which shows that both proxy variables were skipped for the loopback
  // service.
  auto reply = send(get(service.url() + "/download/version"));
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->status, 200);
}

TEST(HttpTransport, FailuresNameMethodURLAndCause) {
  NoProxyEnv noProxy;
  HttpRequest post = get("http://127.0.0.1:9/api/cli/auth/start");
  post.method = "POST";
  // Nothing listens on that port, so the connection fails and the message must start with the
  // method and the quoted URL.
  auto reply = send(post);
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message, StartsWith("Post \"http://127.0.0.1:9/api/cli/auth/start\": "));
  // The cause is the transport's own error text, passed through after the prefix.
  EXPECT_THAT(reply.error().message, HasSubstr("Couldn't connect to server"));
}

TEST(HttpTransport, TimeLimitCoversASlowReply) {
  NoProxyEnv noProxy;
  Service service;
  devservice::Fault slow;
  slow.delay = std::chrono::milliseconds(10000);
  service->setFault("/download/version", slow);
  HttpRequest request = get(service.url() + "/download/version");
  // The limit of 150 ms is far below the 10-second delay, so the whole request, reply included,
  // must give up on time.
  request.timeout = std::chrono::milliseconds(150);
  auto reply = send(request);
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message, StartsWith("Get \"" + service.url() + "/download/version\": "));
  EXPECT_THAT(reply.error().message, HasSubstr("timed out"));
}

TEST(HttpTransport, DroppedConnectionIsATransportError) {
  NoProxyEnv noProxy;
  Service service;
  devservice::Fault drop;
  // drop makes the service close the connection without a reply, which must surface as an error
  // carrying the request prefix.
  drop.drop = true;
  service->setFault("/download/version", drop);
  auto reply = send(get(service.url() + "/download/version"));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message, StartsWith("Get \"" + service.url() + "/download/version\": "));
}

TEST(HttpTransport, CertificatesAreVerified) {
  NoProxyEnv noProxy;
  testing::TempDir dir;
  std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                     "subjectAltName=IP:127.0.0.1 -keyout " + dir.str() + "/key.pem -out " + dir.str() +
                     "/cert.pem >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  devservice::Options options;
  options.certFile = dir.str() + "/cert.pem";
  options.keyFile = dir.str() + "/key.pem";
  Service service(options);
  ASSERT_THAT(service.url(), StartsWith("https://"));
  auto reply = send(get(service.url() + "/download/version"));
  ASSERT_FALSE(reply);
  // The service serves https with this untrusted certificate, and the request must fail on
  // verification with this exact message.
  EXPECT_EQ(reply.error().message,
            "Get \"" + service.url() + "/download/version\": SSL certificate problem: self-signed certificate");
}

TEST(HttpRedirect, AuthorizationStaysOnTheSameHostAndPortOnly) {
  NoProxyEnv noProxy;
  Service first, second;
  const std::string auth = "Authorization: Bearer secret-token";
  // Same host and port: the header follows.
  first->setFault("/download/version", testing::redirect(302, "/elsewhere"));
  first->setFault("/elsewhere", testing::reply(200, "{}"));
  // A relative redirect stays on the same host and port, so the bearer header is sent again to
  // /elsewhere.
  ASSERT_TRUE(send(get(first.url() + "/download/version", {auth})));
  EXPECT_EQ(first->requestsTo("/elsewhere").at(0).header("Authorization"), "Bearer secret-token");

  // Another port, then another host name for the same address: the header is dropped.
  second->setFault("/landing", testing::reply(200, "{}"));
  for (const std::string& target : {second.url() + "/landing",
                                    "http://localhost:" + std::to_string(second->port()) + "/landing"}) {
    // Each pass points /hop at the next target, and landed.back() checks the request that this
    // pass produced.
    first->setFault("/hop", testing::redirect(307, target));
    auto reply = send(get(first.url() + "/hop", {auth}));
    ASSERT_TRUE(reply) << reply.error().message;
    auto landed = second->requestsTo("/landing");
    ASSERT_FALSE(landed.empty());
    EXPECT_FALSE(landed.back().hasHeader("Authorization")) << target;
  }
}

TEST(HttpRedirect, OnlyHttpTargetsAndAtMostTen) {
  NoProxyEnv noProxy;
  Service service;
  service->setFault("/to-file", testing::redirect(302, "file:///etc/passwd"));
  // A redirect to a file: address fails, and the error names the original request.
  auto toFile = send(get(service.url() + "/to-file"));
  ASSERT_FALSE(toFile);
  EXPECT_THAT(toFile.error().message, StartsWith("Get \"" + service.url() + "/to-file\": "));

  service->setFault("/loop", testing::redirect(302, "/loop"));
  auto loop = send(get(service.url() + "/loop"));
  ASSERT_FALSE(loop);
  EXPECT_THAT(loop.error().message, HasSubstr("Maximum (10) redirects followed"));
  // Eleven requests to /loop means the first one plus ten followed redirects, after which the
  // limit error is returned.
  EXPECT_EQ(service->requestsTo("/loop").size(), 11u);
}

TEST(HttpHeaders, NoUserAgentAndNoExpectOnLargeBodies) {
  NoProxyEnv noProxy;
  Service service;
  service->setFault("/big", testing::reply(200, "{}"));
  // The body is 2 << 20 = 2,097,152 bytes, and the test checks that it arrives whole with neither
  // a User-Agent nor an Expect header.
  std::string body(2 << 20, 'x');
  HttpRequest post = get(service.url() + "/big", {"Content-Type: text/plain"});
  post.method = "POST";
  post.body = body;
  auto reply = send(post);
  ASSERT_TRUE(reply) << reply.error().message;
  auto seen = service->requestsTo("/big").at(0);
  EXPECT_FALSE(seen.hasHeader("User-Agent"));
  EXPECT_FALSE(seen.hasHeader("Expect"));
  EXPECT_EQ(seen.body.size(), body.size());
}

}  // namespace
}  // namespace murmex::service
