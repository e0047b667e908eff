// The import command end to end: the real binary against the development service.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "dev_service.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"

using murmex::devservice::DevService;
using murmex::devservice::Fault;
using murmex::testing::baseEnv;
using murmex::testing::readFile;
using murmex::testing::RunResult;
using murmex::testing::TempDir;

namespace {

// Returns the content of the first multipart part with that name, or "<absent>", so a missing part
// fails the comparison with a readable value.
std::string part(const murmex::devservice::RecordedRequest& request, const std::string& name) {
  for (const auto& p : request.parts)
    if (p.name == name) return p.content;
  return "<absent>";
}

// Each test gets its own home, bin directory and running development service.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    env = baseEnv(home.str());
    // With PATH holding only the bin directory, fzf exists only after fakeFzf writes it.
    env["PATH"] = bin.str();  // no fzf unless a test puts one there
  }

  // Points the config at the running service; the upload test expects "dev-token" back as the
  // bearer token.
  void signIn() {
    home.write(".config/murmex/config.json",
               "{\"base_url\":\"" + service.baseURL() + "\",\"api_token\":\"dev-token\"}");
  }

  // A Codex log with a session id, its modification time `age` seconds in the past.
  std::filesystem::path codexLog(const std::string& name, const std::string& id, int age = 0) {
    // Writes a two-line log whose session_meta line carries the id and a cwd of /w/<name>, the cwd
    // the fzf list shows.
    auto path = home.write(".codex/sessions/2025/01/02/" + name,
                           "{\"type\":\"session_meta\",\"payload\":{\"id\":\"" + id + "\",\"cwd\":\"/w/" + name +
                               "\"}}\n{\"type\":\"message\",\"role\":\"user\",\"content\":\"hi\"}\n");
    // Access and modification times are both set to now minus age, which decides how the logs are
    // ordered.
    timespec times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }

  // An fzf that records its arguments and input and accepts the line starting with `answer`.
  void fakeFzf(const std::string& answer, int status = 0) {
    // The script writes its arguments one per line to bin/args, its standard input to bin/input,
    // prints the answer followed by a tab, and exits with the given status.
    auto script = bin.write("fzf", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + bin.str() + "/args\n/bin/cat > " + bin.str() +
                                       "/input\nprintf '" + answer + "\\tignored\\n'\nexit " +
                                       std::to_string(status) + "\n");
    chmod(script.c_str(), 0755);
  }

  RunResult import(std::vector<std::string> args) {
    // Every call runs the import subcommand.
    args.insert(args.begin(), "import");
    return murmex::testing::run({.args = args, .env = env});
  }

  TempDir home, bin;
  DevService service{{.storeDir = {}}};
  std::map<std::string, std::string> env;
};

}  // namespace

// Each case passes the checks before the one it expects, so the list pins down the order: the kind
// is trimmed before being reported, the missing token comes before the --path and id checks, and
// visibility is checked once a path passes the rest.
TEST_F(ImportTest, FailuresInTheOrderTheChecksRun) {
  codexLog("a.jsonl", "id-a");
  struct Case {
    bool signedIn;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {true, {"-s", "claude-code"}, "unsupported import kind: claude-code"},
      {true, {"-s", "   "}, "unsupported import kind: "},
      {false, {"-s", "codex", "--path", "x"}, "no api token found; run murmex login first"},
      {true, {"-s", "pi", "--path", "x", "id-a"}, "use an id or --path, not both"},
      {true, {"-s", "pi", "id-a"}, "session id is only supported for codex imports"},
      {true, {"-s", "codex", "  "}, "missing codex session id"},
      {true, {"-s", "codex", "nope"}, "no codex session found for id nope"},
      {true, {"-s", "pi"}, "no pi logs found"},
      {true, {"-s", "codex", "--match", "zzz"}, "no codex logs found"},
      {true, {"-s", "codex", "--picker", "FZF"}, "unknown picker: FZF"},
      {true, {"-s", "codex", "--picker", "fzf"}, "fzf selection cancelled"},  // fzf not installed
      {true, {"-s", "codex", "--path", "x", "--visibility", "Public"}, "invalid visibility: Public"},
  };
  for (const auto& c : cases) {
    // Removed before every case so a case without sign-in really has no token.
    std::filesystem::remove(home.path() / ".config/murmex/config.json");
    if (c.signedIn) signIn();
    auto r = import(c.args);
    // args[1] is the source value, which labels a failure.
    EXPECT_EQ(r.err, "murmex: error: " + c.error + "\n") << c.args[1];
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
  }
  // No failing case reaches the upload endpoint.
  EXPECT_TRUE(service.requestsTo("/api/cli/imports").empty());
}

TEST_F(ImportTest, FailureDoesNotWaitForASlowVersionQuery) {
  signIn();
  service.setFault("/download/version", Fault{.delay = std::chrono::seconds(60)});
  // The version query is held for 60 seconds while the run may take 20, so the error must come
  // without waiting for the query.
  auto r = murmex::testing::run({.args = {"import", "-s", "pi"}, .env = env, .timeout = std::chrono::seconds(20)});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err, "murmex: error: no pi logs found\n");
}

TEST_F(ImportTest, PathIsUploadedAsIsAfterTheNotice) {
  signIn();
  // A latest version of 0.3.0 against the current 0.2.0 makes the update notice print before the
  // upload.
  service.configure([](auto& o) { o.latestVersion = "0.3.0"; });
  auto file = home.write("my \"log\".jsonl", "{\"a\":1}\n");
  // " CODEX " is trimmed and lowercased to "codex", and a path with quotes and a space is uploaded
  // as given.
  auto r = import({"--source", " CODEX ", "--path", file.string(), "--visibility", "public"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "A newer murmex CLI is available: 0.3.0 (current 0.2.0)\nUpdate with:\n  curl -fsSL " +
                       service.baseURL() + "/install.sh | bash\n\nUploading " + file.string() +
                       "...\nImported transcript tr_1\n" + service.baseURL() + "/t/tr_1\n");
  auto uploads = service.requestsTo("/api/cli/imports");
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].parts.size(), 3u);  // kind, visibility, file: no empty title
  EXPECT_EQ(part(uploads[0], "kind"), "codex");
  EXPECT_EQ(part(uploads[0], "visibility"), "public");
  EXPECT_EQ(part(uploads[0], "file"), "{\"a\":1}\n");
  // The config's token is sent as a bearer token.
  EXPECT_EQ(uploads[0].header("Authorization"), "Bearer dev-token");
}

TEST_F(ImportTest, MissingPathFailsAtTheUpload) {
  signIn();
  // The path is not checked beforehand: "Uploading" is printed, then opening the file fails.
  auto r = import({"-s", "pi", "--path", "/nonexistent/x.jsonl"});
  EXPECT_EQ(r.out, "Uploading /nonexistent/x.jsonl...\n");
  EXPECT_EQ(r.err, "murmex: error: open /nonexistent/x.jsonl: no such file or directory\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(ImportTest, SessionIdFindsTheNewestLog) {
  signIn();
  codexLog("old.jsonl", "sess-1", 100);
  auto newer = codexLog("new.jsonl", "sess-1", 10);
  codexLog("other.jsonl", "sess-2", 0);
  // Two logs share sess-1, aged 100 and 10 seconds, and the newer one is uploaded; the id is
  // trimmed and --match does not apply when an id is given.
  auto r = import({"-s", "codex", "--match", "ignored", " sess-1 "});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Uploading " + newer.string() + "...\n"), std::string::npos);
  EXPECT_EQ(part(service.requestsTo("/api/cli/imports").at(0), "file"), readFile(newer));
}

TEST_F(ImportTest, FzfPickerGetsTheListAndItsChoiceIsUploaded) {
  signIn();
  codexLog("newest.jsonl", "a", 0);
  auto second = codexLog("second.jsonl", "b", 60);
  codexLog("third.jsonl", "c", 120);
  // The logs aged 0, 60 and 120 seconds are listed newest first as 0000, 0001 and 0002, so "0001"
  // picks the second.
  fakeFzf("0001");
  auto r = import({"-s", "codex", "--picker", "fzf", "--title", "T"});
  ASSERT_EQ(r.status, 0) << r.err;
  // fzf shows fields from the second on, split at tabs, under the prompt.
  EXPECT_EQ(readFile(bin.path() / "args"), "--with-nth=2..\n--delimiter=\t\n--prompt=Select log > \n");
  std::string input = readFile(bin.path() / "input");
  // The list starts at 0000, each entry holds the file name and its cwd between tabs, and the last
  // entry has no line break after it.
  EXPECT_EQ(input.substr(0, 5), "0000\t");
  EXPECT_NE(input.find("\n0002\t"), std::string::npos);
  EXPECT_NE(input.find("\tsecond.jsonl\t/w/second.jsonl\n"), std::string::npos);
  EXPECT_NE(input.back(), '\n');
  auto upload = service.requestsTo("/api/cli/imports").at(0);
  EXPECT_EQ(part(upload, "file"), readFile(second));
  EXPECT_EQ(part(upload, "title"), "T");

  // An index past the list, a negative one, a non-number and a non-zero exit status are all
  // reported as a cancelled selection.
  for (auto [answer, status] : {std::pair{"0003", 0}, {"-1", 0}, {"x", 0}, {"0000", 130}}) {
    fakeFzf(answer, status);
    EXPECT_EQ(import({"-s", "codex", "--picker", "fzf"}).err, "murmex: error: fzf selection cancelled\n") << answer;
  }
}

TEST_F(ImportTest, ReplyWithoutAddressAndServiceErrors) {
  signIn();
  auto file = home.write("x.jsonl", "{}\n");
  // A reply with an id and no address prints the id as written in the JSON, 1.50 rather than 1.5,
  // and no link line.
  service.setFault("/api/cli/imports", Fault{.status = 200, .body = "{\"transcript_id\":1.50}"});
  auto r = import({"-s", "pi", "--path", file.string()});
  EXPECT_EQ(r.out, "Uploading " + file.string() + "...\nImported transcript 1.50\n");

  // An HTML error body is shown with its further lines indented under the error prefix.
  service.setFault("/api/cli/imports", Fault{.status = 500, .body = "<html>\n<b>oops</b>\n</html>\n",
                                             .contentType = "text/html"});
  r = import({"-s", "pi", "--path", file.string()});
  EXPECT_EQ(r.err, "murmex: error: request failed: <html>\n               <b>oops</b>\n               </html>\n");
  EXPECT_EQ(r.status, 1);
}
