// The configuration file under faults: a save that runs out of disk and a process killed in
// the middle of a save both leave the previous file intact, and the file is never readable
// by others, not even while it is being written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "config/config.hpp"
#include "faults_fixture.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace murmex {
namespace {

using testing::filesBelow;
using testing::readFile;
using testing::TempDir;

// Runs `body` in a child process and returns its exit status (-1 when a signal ended it).
int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kSaved = 0, kFailed = 1;

int saveInChild(const std::string& path, const std::string& token) {
  config::setConfigPathOverride(path);
  return config::saveConfig("https://example.test", token) ? kSaved : kFailed;
}

TEST(ConfigFaults, FullDiskLeavesThePreviousFile) {
  struct Case {
    std::string label;
    bool previous;  // a file exists before the save
  } cases[] = {{"replacing a file", true}, {"first save", false}};
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = (dir.path() / "config.json").string();
    std::string before = "{\n  \"base_url\": \"https://old.test\",\n  \"api_token\": \"old-token\"\n}";
    if (c.previous) dir.write("config.json", before);
    auto listing = filesBelow(dir.path());

    int status = inChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      return saveInChild(path, std::string(64 * 1024, 't'));
    });

    EXPECT_EQ(status, kFailed) << c.label << ": a save that could not be written reported success";
    EXPECT_EQ(filesBelow(dir.path()), listing) << c.label << ": a file was added or removed";
    if (c.previous) {
      EXPECT_EQ(readFile(path), before) << c.label;
    }
  }
}

// The child saves two large tokens in turn, over and over; it is killed while a temporary file
// exists. The file left behind is one of the complete versions, and every temporary file seen
// on the way had no permission for group or others.
TEST(ConfigFaults, KilledMidSaveLeavesACompleteFile) {
  TempDir dir;
  std::string path = (dir.path() / "config.json").string();
  std::string before = "{\n  \"base_url\": \"https://old.test\",\n  \"api_token\": \"old-token\"\n}";
  dir.write("config.json", before);
  ::chmod(path.c_str(), 0600);
  const std::string tokenA(8u << 20, 'a'), tokenB(8u << 20, 'b');

  pid_t pid = ::fork();
  if (pid == 0) {
    ::umask(0);  // the file's privacy must not depend on the caller's umask
    config::setConfigPathOverride(path);
    for (int i = 0;; ++i) config::saveConfig("https://example.test", i % 2 ? tokenA : tokenB);
  }

  int temporariesSeen = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (temporariesSeen < 3 && std::chrono::steady_clock::now() < deadline) {
    for (const auto& name : filesBelow(dir.path())) {
      if (name == "config.json") continue;
      struct stat st {};
      if (::stat((dir.path() / name).c_str(), &st) != 0) continue;  // renamed meanwhile
      EXPECT_EQ(st.st_mode & 077, 0u) << name << " is readable by others while being written";
      ++temporariesSeen;
    }
    timespec pause{0, 200000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_GE(temporariesSeen, 1);

  std::string left = readFile(path);
  auto parsed = config::parseConfig(left);
  ASSERT_TRUE(parsed.has_value()) << "the file was left torn: " << left.size() << " bytes";
  EXPECT_TRUE(left == before || parsed->APIToken == tokenA || parsed->APIToken == tokenB);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(ConfigFaults, NewFileIsPrivateWhateverTheUmask) {
  TempDir dir;
  std::string path = (dir.path() / "sub/config.json").string();
  int status = inChild([&] {
    ::umask(0);
    return saveInChild(path, "tok");
  });
  ASSERT_EQ(status, kSaved);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace murmex
