#pragma once
// A throw-away home directory for the session tests: $HOME points at it while the fixture
// lives, and files can be written with chosen modification times.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace murmex::sessions::testing {

class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("HOME")) savedHome_ = old;
    setenv("HOME", home_.str().c_str(), 1);
  }
  void TearDown() override {
    if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
    else unsetenv("HOME");
  }

  std::string home() const { return home_.str(); }
  std::string path(std::string_view rel) const { return home_.str() + "/" + std::string(rel); }

  // Writes a file below the home directory; with `seconds`, sets its time to that many
  // seconds after the epoch.
  std::string write(std::string_view rel, std::string_view content,
                    std::optional<long> seconds = std::nullopt, long nanos = 0) const {
    const std::string full = home_.write(rel, content).string();
    if (seconds) setTime(full, *seconds, nanos);
    return full;
  }

  static void setTime(const std::string& full, long seconds, long nanos = 0,
                      bool ofLink = false) {
    const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(utimensat(AT_FDCWD, full.c_str(), times, ofLink ? AT_SYMLINK_NOFOLLOW : 0), 0)
        << full;
  }

  std::string link(std::string_view target, std::string_view rel) const {
    const std::string full = path(rel);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::filesystem::create_symlink(std::string(target), full);
    return full;
  }

  std::string mkdir(std::string_view rel) const {
    const std::string full = path(rel);
    std::filesystem::create_directories(full);
    return full;
  }

  static bool runningAsRoot() { return geteuid() == 0; }

 private:
  murmex::testing::TempDir home_;
  std::optional<std::string> savedHome_;
};

inline std::chrono::system_clock::time_point at(long seconds, long nanos = 0) {
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

}  // namespace murmex::sessions::testing
