// Base-URL choice, JSON requests, error replies and the reading of reply objects.
#include "service/requests.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace murmex::service {
namespace {

using ::testing::StartsWith;
using testing::NoProxyEnv;
using testing::ScopedEnv;
using testing::Service;

TEST(ResolveBaseURL, FirstNonEmptySourceWinsWithoutTrailingSlashes) {
  struct Case {
    std::string host;
    std::optional<std::string> env;
    std::string stored;
    std::string want;
  };
  // The order is --host, then MURMEX_BASE_URL, then the stored value, then kDefaultBaseURL, and an
  // empty source is skipped. Trailing slashes are stripped only after the choice, so "/" or "//"
  // wins and yields an empty base. Spaces are not trimmed.
  const std::vector<Case> cases{
      {"http://h:1///", "http://env", "http://stored", "http://h:1"},
      {"/", "http://env", "http://stored", ""},
      {"", "http://env/", "http://stored", "http://env"},
      {"", "", "http://stored/base/", "http://stored/base"},
      {"", std::nullopt, "http://stored", "http://stored"},
      {"", "", "", std::string(kDefaultBaseURL)},
      {"", "//", "http://stored", ""},
      {" http://h ", std::nullopt, "", " http://h "},
  };
  for (const Case& c : cases) {
    // std::nullopt unsets the variable, while "" sets it empty, and both cases are tested.
    ScopedEnv env("MURMEX_BASE_URL", c.env);
    EXPECT_EQ(resolveBaseURL(c.host, config::Config{c.stored, "tok"}), c.want) << c.host << "|" << c.stored;
  }
}

TEST(DecodeError, TrimsTheBodyAndKeepsItByteForByte) {
  // Only the leading and trailing whitespace of the body is trimmed, and an empty body still gets
  // the prefix with its trailing space.
  EXPECT_EQ(decodeError("  not found \n").message, "request failed: not found");
  EXPECT_EQ(decodeError("").message, "request failed: ");
  EXPECT_EQ(decodeError("\n<html>\n<body>oops</body>\n</html>\n\n").message,
            "request failed: <html>\n<body>oops</body>\n</html>");
}

TEST(PostJSON, SendsCompactSortedEscapedJSONWithOnlyOurHeaders) {
  NoProxyEnv noProxy;
  Service service;
  auto body = postJSON(service.url() + "/api/cli/auth/start", {{"label", "a<b>&c"}, {"device_code", "d"}}, "",
                       std::chrono::milliseconds(5000));
  ASSERT_TRUE(body) << body.error().message;
  auto seen = service->requestsTo("/api/cli/auth/start").at(0);
  EXPECT_EQ(seen.body, R"({"device_code":"d","label":"a\u003cb\u003e\u0026c"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_FALSE(seen.hasHeader("Authorization"));

  // An empty token sends no Authorization header, as the earlier request showed, while "tok"
  // becomes "Bearer tok", and an empty field list is sent as "{}".
  ASSERT_TRUE(postJSON(service.url() + "/api/cli/auth/start", {}, "tok", std::chrono::milliseconds(5000)));
  auto withToken = service->requestsTo("/api/cli/auth/start").at(1);
  EXPECT_EQ(withToken.header("Authorization"), "Bearer tok");
  EXPECT_EQ(withToken.body, "{}");
}

TEST(PostJSON, RepliesBecomeBodiesOrErrors) {
  NoProxyEnv noProxy;
  Service service;
  struct Case {
    int status;
    std::string body;
    std::string contentType;
    std::optional<std::string> ok;   // the body handed back
    std::optional<std::string> err;  // or the error message
  };
  // Any 2xx status, 204 with an empty body included, hands back the body. Every other status, even
  // a 302 with no Location, goes through decodeError.
  const std::vector<Case> cases{
      {200, R"({"a":1})", "application/json", R"({"a":1})", std::nullopt},
      {204, "", "application/json", "", std::nullopt},
      {404, "  not found \n", "text/plain", std::nullopt, "request failed: not found"},
      {500, "<html>\n<h1>Internal</h1>\n</html>\n", "text/html", std::nullopt,
       "request failed: <html>\n<h1>Internal</h1>\n</html>"},
      {302, "", "text/plain", std::nullopt, "request failed: "},
  };
  for (const Case& c : cases) {
    service->setFault("/p", testing::reply(c.status, c.body, c.contentType));
    auto body = postJSON(service.url() + "/p", {}, "", std::chrono::milliseconds(5000));
    if (c.ok) {
      ASSERT_TRUE(body) << c.status << ": " << body.error().message;
      EXPECT_EQ(*body, *c.ok);
    } else {
      ASSERT_FALSE(body) << c.status;
      EXPECT_EQ(body.error().message, *c.err);
    }
  }
}

TEST(DecodeReply, ReadsMembersByTheServiceConventions) {
  json::Parser parser;
  // Member names are matched without regard to case, unknown members are ignored, and text after
  // the closing brace is not read.
  auto reply = decodeReply(parser, R"({"Status":"a","status":"b","TOKEN":"t","extra":[1,2],"n":7,"user":{"LOGIN":"me"}} trailing)");
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->string("status").value(), "b");  // the last match wins
  EXPECT_EQ(reply->string("token").value(), "t");
  // A missing member reads as "", 0 or an empty object, not as an error.
  EXPECT_EQ(reply->string("missing").value(), "");
  EXPECT_EQ(reply->integer("n").value(), 7);
  EXPECT_EQ(reply->integer("missing").value(), 0);
  EXPECT_EQ(reply->object("user")->string("login").value(), "me");
  EXPECT_EQ(reply->object("nobody")->string("login").value(), "");

  // A type mismatch names the JSON type it found, and members inside nested objects are named by
  // their dotted path.
  EXPECT_EQ(reply->string("n").error().message, "reply member \"n\" is number, not a string");
  EXPECT_EQ(reply->integer("status").error().message, "reply member \"status\" is string, not a whole number");
  EXPECT_EQ(reply->object("extra").error().message, "reply member \"extra\" is array, not an object");
  EXPECT_EQ(reply->object("user")->integer("login").error().message,
            "reply member \"user.login\" is string, not a whole number");
}

TEST(DecodeReply, RejectsWhatIsNotAnObject) {
  json::Parser parser;
  // Empty or whitespace-only input reports "EOF", and "null" is accepted while an array is
  // rejected.
  EXPECT_EQ(decodeReply(parser, "").error().message, "EOF");
  EXPECT_EQ(decodeReply(parser, " \n").error().message, "EOF");
  EXPECT_EQ(decodeReply(parser, "[1]").error().message, "reply is array, not an object");
  EXPECT_TRUE(decodeReply(parser, "null"));
  EXPECT_FALSE(decodeReply(parser, "<html>oops</html>"));
  // 2.5 is a number but not a whole one, which gives its own message, unlike the type-mismatch
  // errors.
  EXPECT_EQ(decodeReply(parser, R"({"interval":2.5})")->integer("interval").error().message,
            "reply member \"interval\" is not a whole number in range");
}

}  // namespace
}  // namespace murmex::service
