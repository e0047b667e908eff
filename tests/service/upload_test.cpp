// The transcript upload: the exact multipart body, reading the file, and the import reply.
#include "service/upload.hpp"
#include "text/path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "fixture.hpp"
#include "support/temp_dir.hpp"

namespace murmex::service {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::NoProxyEnv;
using testing::Service;
using testing::TempDir;

// Uploads in these tests run with the progress line switched off.
UploadOptions quiet() {
  UploadOptions options;
  options.showProgress = false;
  return options;
}

// Builds a complete HTTP/1.1 response whose Content-Length matches the JSON byte count (for
// example 34 for the reply used below). RawCapture plays it back after recording the raw request
// bytes.
std::string okReply(std::string_view json) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(json);
}

TEST(UploadBody, IsByteExactOnTheWire) {
  NoProxyEnv noProxy;
  TempDir dir;
  // The file name holds a double quote and a CR LF pair, so the test also checks how the filename
  // parameter is escaped.
  auto file = dir.write("we\"ird\r\nname.jsonl", "{\"a\":1}\n");
  devservice::RawCapture capture(okReply(R"({"transcript_id":"t-1","url":"u"})"));
  auto result = uploadImport(capture.baseURL(), "tok", "codex", file.string(), "public", "", quiet());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->TranscriptID, "t-1");
  EXPECT_EQ(result->URL, "u");

  std::string raw = capture.request();
  std::smatch m;
  // The boundary is 60 lowercase hex characters. It is captured here so the expected body can be
  // rebuilt byte for byte.
  ASSERT_TRUE(std::regex_search(raw, m, std::regex("Content-Type: multipart/form-data; boundary=([0-9a-f]{60})\r\n")));
  const std::string b = m[1];
  // head ends with the blank line that closes the headers, and body is everything after it. So the
  // Content-Length checked below must equal the body's exact byte count.
  std::string head = raw.substr(0, raw.find("\r\n\r\n") + 4);
  std::string body = raw.substr(head.size());
  EXPECT_THAT(head, StartsWith("POST /api/cli/imports HTTP/1.1\r\n"));
  EXPECT_THAT(head, HasSubstr("\r\nAuthorization: Bearer tok\r\n"));
  EXPECT_THAT(head, HasSubstr("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
  // No Expect header means the client sends the body without waiting for a 100 Continue answer.
  EXPECT_THAT(head, ::testing::Not(HasSubstr("Expect:")));
  // Parts come in the order kind, visibility, file. The empty title is left out. In the filename,
  // the quote is backslash-escaped and CR LF become %0D%0A. The file bytes are followed by CR LF
  // before the closing boundary with its trailing "--".
  EXPECT_EQ(body, "--" + b + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\ncodex\r\n--" + b +
                      "\r\nContent-Disposition: form-data; name=\"visibility\"\r\n\r\npublic\r\n--" + b +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"we\\\"ird%0D%0Aname.jsonl\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n{\"a\":1}\n\r\n--" + b + "--\r\n");
}

TEST(UploadBody, OptionalPartsAndLargeFilesInPlace) {
  TempDir dir;
  std::string content;
  // The loop appends numbered JSON lines until the content reaches 3 MiB (3u << 20 = 3145728
  // bytes), which makes the file large.
  for (int i = 0; content.size() < (3u << 20); ++i) content += "{\"line\":" + std::to_string(i) + "}\n";
  auto file = dir.write("big.jsonl", content);
  // The arguments are kind, path, visibility, title and boundary. The empty visibility is omitted.
  // The title goes between kind and file, with its quotes written raw, since only the filename
  // parameter is escaped.
  auto body = MultipartBody::build("pi", file.string(), "", "My \"title\"", std::string(60, 'a'));
  ASSERT_TRUE(body) << body.error().message;
  const std::string b(60, 'a');
  std::string want = "--" + b + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\npi\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMy \"title\"\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.jsonl\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + b + "--\r\n";
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing two multi-megabyte strings.
  EXPECT_TRUE(body->bytes() == want);
  EXPECT_EQ(body->contentType(), "multipart/form-data; boundary=" + b);
}

TEST(UploadBody, ReadsFilesWhoseSizeIsNotKnownInAdvance) {
  // /proc files report size 0 but have content: the buffer must grow.
  auto body = MultipartBody::build("codex", "/proc/self/status", "", "", "b");
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_THAT(std::string(body->bytes()), HasSubstr("filename=\"status\"\r\nContent-Type: application/octet-stream\r\n\r\nName:"));
  EXPECT_THAT(std::string(body->bytes()), ::testing::EndsWith("\r\n--b--\r\n"));
}

// Both failures happen while the file is read, so the service must have seen no request at all.
// The messages follow the form "<operation> <path>: <reason>".
TEST(UploadBody, UnreadablePathsFailBeforeAnythingIsSent) {
  NoProxyEnv noProxy;
  Service service;
  TempDir dir;
  auto isDir = uploadImport(service.url(), "dev-token", "codex", dir.str(), "", "", quiet());
  ASSERT_FALSE(isDir);
  EXPECT_EQ(isDir.error().message, "read " + dir.str() + ": is a directory");
  auto missing = uploadImport(service.url(), "dev-token", "codex", dir.str() + "/nope.jsonl", "", "", quiet());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + dir.str() + "/nope.jsonl: no such file or directory");
  EXPECT_TRUE(service->requests().empty());
}

TEST(UploadBody, BoundaryNamesAndEscapes) {
  auto a = randomBoundary(), b = randomBoundary();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{60}")));
  // Two boundaries drawn in a row are expected to differ.
  EXPECT_NE(*a, *b);

  for (auto [path, want] : std::vector<std::pair<std::string, std::string>>{
           {"/a/b/c.jsonl", "c.jsonl"}, {"c.jsonl", "c.jsonl"}, {"/a/b/", "b"}, {"/", "/"}, {"///", "/"}, {"", "."}}) {
    EXPECT_EQ(murmex::text::baseName(path), want) << path;
  }
  // Backslash is doubled, the double quote gets a backslash, and CR and LF become %0D and %0A.
  // This matches the filename in the wire test above.
  EXPECT_EQ(quoteEscape("a\\b\"c\rd\ne"), "a\\\\b\\\"c%0Dd%0Ae");
}

// A numeric transcript_id is kept as its literal text, so "1.50", "1e3", "-0.0" and a 30-digit
// integer come back unchanged. null gives an empty id. Member names match regardless of case. A
// repeated member keeps the last value. Booleans, objects and arrays are rejected with their raw
// text, spacing included. An empty body reports EOF. A non-string url is an error that names its
// JSON type.
TEST(ImportReply, TranscriptIdentifierInEveryForm) {
  struct Case {
    std::string body;
    std::string id;
    std::string url;
    std::optional<std::string> err;
  };
  const std::vector<Case> cases{
      {R"({"transcript_id":123,"url":"u"})", "123", "u", {}},
      {R"({"transcript_id":"t-1"})", "t-1", "", {}},
      {R"({"transcript_id": 1.50 })", "1.50", "", {}},
      {R"({"transcript_id":1e3,"extra":{"x":[1]}})", "1e3", "", {}},
      {R"({"transcript_id":-0.0})", "-0.0", "", {}},
      {R"({"transcript_id":123456789012345678901234567890})", "123456789012345678901234567890", "", {}},
      {R"({"transcript_id":null,"url":"u"})", "", "u", {}},
      {R"({"TRANSCRIPT_ID":"folded"})", "folded", "", {}},
      {R"({"transcript_id":1,"transcript_id":"last"})", "last", "", {}},
      {R"({"url":"only"})", "", "only", {}},
      {R"({"transcript_id":true})", "", "", "unsupported transcript_id: true"},
      {R"({"transcript_id": {"a": 1} })", "", "", "unsupported transcript_id: {\"a\": 1}"},
      {R"({"transcript_id":[1, 2 ,3]})", "", "", "unsupported transcript_id: [1, 2 ,3]"},
      {"", "", "", "EOF"},
      {R"({"transcript_id":"t","url":5})", "", "", "reply member \"url\" is number, not a string"},
  };
  for (const Case& c : cases) {
    auto result = decodeImportReply(c.body);
    if (c.err) {
      ASSERT_FALSE(result) << c.body;
      EXPECT_EQ(result.error().message, *c.err);
    } else {
      ASSERT_TRUE(result) << c.body << ": " << result.error().message;
      EXPECT_EQ(result->TranscriptID, c.id) << c.body;
      EXPECT_EQ(result->URL, c.url) << c.body;
    }
  }
}

TEST(Upload, AgainstTheDevelopmentService) {
  NoProxyEnv noProxy;
  TempDir store, dir;
  devservice::Options options;
  options.storeDir = store.path();
  Service service(options);
  auto file = dir.write("s.jsonl", "{\"x\":1}\n");

  auto ok = uploadImport(service.url(), "dev-token", "claude", file.string(), "unlisted", "T", quiet());
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->TranscriptID, "tr_1");
  EXPECT_EQ(ok->URL, service.url() + "/t/tr_1");
  EXPECT_EQ(testing::readFile(store.path() / "tr_1" / "s.jsonl"), "{\"x\":1}\n");
  auto seen = service->requestsTo("/api/cli/imports").at(0);
  ASSERT_EQ(seen.parts.size(), 4u);  // sorted by name here
  // The service sees four parts (kind, visibility, title and file), so file is first once they are
  // sorted by name.
  EXPECT_EQ(seen.parts[0].name, "file");
  EXPECT_EQ(seen.parts[0].filename, "s.jsonl");
  EXPECT_EQ(seen.parts[0].contentType, "application/octet-stream");

  // With a wrong token, the error shows the service's reply body but never the token itself.
  auto badToken = uploadImport(service.url(), "wrong", "claude", file.string(), "", "", quiet());
  ASSERT_FALSE(badToken);
  EXPECT_EQ(badToken.error().message, "request failed: {\"error\":\"unauthorized\"}");
  EXPECT_THAT(badToken.error().message, ::testing::Not(HasSubstr("wrong")));

  // The trailing newline of a plain-text error body is trimmed from the message.
  service->setFault("/api/cli/imports", testing::reply(413, "too large\n", "text/plain"));
  auto tooLarge = uploadImport(service.url(), "dev-token", "claude", file.string(), "", "", quiet());
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "request failed: too large");

  devservice::Fault slow;
  slow.delay = std::chrono::milliseconds(10000);
  service->setFault("/api/cli/imports", slow);
  UploadOptions shortLimit = quiet();
  shortLimit.timeout = std::chrono::milliseconds(150);
  auto late = uploadImport(service.url(), "dev-token", "claude", file.string(), "", "", shortLimit);
  ASSERT_FALSE(late);
  // A timed-out request reports an error that begins with the method and the quoted full URL,
  // followed by the transport's own reason.
  EXPECT_THAT(late.error().message, StartsWith("Post \"" + service.url() + "/api/cli/imports\": "));
}

// ProgressLine writes to the given descriptor and reads time from the supplied function, so the
// test moves the clock by hand from the epoch. Sizes use 10^6 bytes per MB: 2000000 of 4000000
// shows "2.0 MB of 4.0 MB", and 2000000 bytes over 0.6 s shows "3.3 MB/s".
TEST(UploadProgress, ShownAfterTheDelayThrottledAndErased) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto now = std::chrono::steady_clock::time_point{};
  {
    ProgressLine line(fds[1], [&] { return now; });
    line.update(1000, 4000000);  // too early: nothing
    now += std::chrono::milliseconds(600);
    // At 600 ms, the delay before the first drawing has passed, so this update is drawn. Each
    // drawing starts with \r and ends with ESC[K, which clears what is left of the line.
    line.update(2000000, 4000000);
    now += std::chrono::milliseconds(50);
    line.update(3000000, 4000000);  // within 100 ms of the last drawing: skipped
    // finish erases the line with \r ESC[K, so the terminal is left blank.
    line.finish();
  }
  ::close(fds[1]);
  char buf[512];
  // The write end is already closed and all output fits in 512 bytes, so a single read collects
  // it.
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
            "\rUploading 2.0 MB of 4.0 MB (3.3 MB/s)\x1b[K\r\x1b[K");
}

}  // namespace
}  // namespace murmex::service
