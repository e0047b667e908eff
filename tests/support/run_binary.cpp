/*
 * Runs a test binary as a child in its own session, with a chosen argument list, environment and
 * optional working directory. One poll loop feeds it stdin text and drains stdout and stderr, so a
 * child blocked on one full pipe cannot stall the others. The loop ends when both output pipes
 * close, or when the deadline passes and the child is killed; the child is then reaped and its
 * exit code or signal recorded.
 */
#include "run_binary.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace murmex::testing {
namespace {

// Both ends are close-on-exec, so only the copies dup2 places on 0, 1 and 2 reach the child; a
// closed end is set to -1, which the loop reads as gone.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() { closeBoth(); }
  void close(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
  void closeBoth() { close(0), close(1); }
};

}  // namespace

// Gives the child HOME plus fixed PATH and COLUMNS values in place of the caller's.
std::map<std::string, std::string> baseEnv(const std::string& home) {
  return {{"HOME", home}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"COLUMNS", "80"}};
}

RunResult run(const RunOptions& options) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  // argv[0] is the binary path; argStore and envStore own the strings, keeping the char pointers
  // valid through posix_spawn.
  std::vector<std::string> argStore{options.binary};
  argStore.insert(argStore.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (auto& [k, v] : options.env) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, options.binary.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  // The parent drops the child's ends; holding a write end open would keep its own reads from ever
  // reaching end of file.
  in.close(0), out.close(1), err.close(1);

  RunResult result;
  size_t written = 0;
  // Empty stdin is closed at once so the child sees end of input; otherwise nonblocking writes let
  // a full pipe return early instead of blocking the loop.
  if (options.stdinText.empty()) in.close(1);
  else fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // With SIGPIPE ignored process-wide, writing to a child that has exited fails with an error
  // instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);

  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out.fds[0] >= 0) fds[n++] = {out.fds[0], POLLIN, 0};
    if (err.fds[0] >= 0) fds[n++] = {err.fds[0], POLLIN, 0};
    if (in.fds[1] >= 0) fds[n++] = {in.fds[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // An interrupted poll loops again; any other poll failure stops collecting.
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in.fds[1]) {
        ssize_t w = write(in.fds[1], options.stdinText.data() + written, options.stdinText.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == options.stdinText.size()) in.close(1);
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      bool isOut = fds[i].fd == out.fds[0];
      // Zero or negative bytes means end of file or an error, and closing that end is what lets
      // the loop finish.
      if (r <= 0) {
        (isOut ? out : err).close(0);
      } else {
        (isOut ? result.out : result.err).append(buf, static_cast<size_t>(r));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // status is set only for a normal exit, and signal only for a kill by signal.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace murmex::testing
