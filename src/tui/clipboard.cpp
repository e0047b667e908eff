/*
 * Captures the clipboard through helper commands: readClipboard tries wl-paste, xclip and xsel in
 * turn, and runAndRead spawns one with its output on a pipe, counting only exit status 0 as
 * success.
 */
#include "tui/clipboard.hpp"
#include "unique_fd.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <vector>

extern char** environ;

namespace murmex::tui {

namespace {

constexpr size_t kMaxClipboard = 64 * 1024;

// Runs argv with standard output into a pipe and standard input and error on /dev/null.
bool runAndRead(const std::vector<const char*>& argv, std::string& out) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 onto fd 1 gives it an inheritable
  // copy.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The parent must drop its write end, or read would never see end of file after the child exits.
  writeEnd.reset();
  std::array<char, 4096> buf;
  for (;;) {
    ssize_t n = ::read(readEnd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the limit output is still read and dropped, so the child never blocks on a full pipe;
    // out can overshoot by one buffer, which readClipboard trims.
    if (out.size() < kMaxClipboard) out.append(buf.data(), static_cast<size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string readClipboard() {
  const std::vector<std::vector<const char*>> commands = {
      {"wl-paste", "--no-newline", nullptr},
      {"xclip", "-out", "-selection", "clipboard", nullptr},
      {"xsel", "--output", "--clipboard", nullptr},
  };
  for (auto& argv : commands) {
    std::string text;
    if (runAndRead(argv, text)) return text.substr(0, std::min(text.size(), kMaxClipboard));
  }
  return {};
}

}  // namespace murmex::tui
