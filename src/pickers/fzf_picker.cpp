/*
 * Lets the user choose a log through an external fzf process. fzfInput writes one tab-separated
 * line per log with a zero-padded position first, and fzf shows only the fields from the second
 * on, so the position comes back intact in the chosen line. parseFzfSelection maps that position
 * to an index into the same list. runFzf feeds the input and collects the output over pipes with
 * poll, while pickWithFzf keeps SIGPIPE ignored for the run. Any failure, or a non-zero exit,
 * gives no choice.
 */
#include "pickers/fzf_picker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

#include <utf8proc.h>

#include "text/whitespace.hpp"
#include "unique_fd.hpp"

extern char** environ;

namespace murmex::pickers {
namespace {

class Pipe {
 public:
  // O_CLOEXEC keeps these ends out of fzf except where dup2 places them on descriptors 0, 1 or 2.
  Pipe() { ok_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
  // close sets an end to -1, so each descriptor is closed at most once.
  ~Pipe() { close(0), close(1); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return ok_; }
  int fd(int end) const { return fds_[end]; }
  void close(int end) {
    if (fds_[end] >= 0) ::close(fds_[end]);
    fds_[end] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

// One shown field: every control character becomes "?", so tabs and line ends from a file name
// or a directory cannot split or forge input lines. C1 controls (8-bit CSI, OSC, ...) and bytes
// that are not UTF-8 (a file name may hold any) become "?" too: fzf draws these fields.
std::string field(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = -1;
    auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // utf8proc_iterate gives a non-positive length for invalid input; such a byte becomes one "?"
    // and the walk moves on by a single byte.
    if (len <= 0 || cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) {
      out.push_back('?');
      i += len > 0 ? static_cast<size_t>(len) : 1;
      continue;
    }
    out.append(s.substr(i, static_cast<size_t>(len)));
    i += static_cast<size_t>(len);
  }
  return out;
}

struct Captured {
  std::string out;
  int status = -1;
};

// Runs fzf with `input` on its standard input; standard output is kept. fzf draws its screen
// on its standard error, so that goes to the terminal itself (never to our own standard error,
// which may be a file); only without a terminal is it captured and dropped.
std::optional<Captured> runFzf(const std::string& program, std::string_view input) {
  // in carries the input to fzf, out brings its chosen line back, and err takes its screen output
  // when no terminal can be opened.
  Pipe in, out, err;
  if (!in.ok() || !out.ok() || !err.ok()) return std::nullopt;
  // Opening /dev/tty fails without a controlling terminal; then fzf's standard error goes to err
  // and is drained below.
  UniqueFd tty(::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd(0), 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd(1), 1);
  posix_spawn_file_actions_adddup2(&actions, tty.valid() ? tty.get() : err.fd(1), 2);
  // --with-nth=2.. hides the leading position field on screen, but fzf still prints the whole
  // chosen line.
  std::string args[] = {program, "--with-nth=2..", "--delimiter=\t", "--prompt=Select log > "};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  // The child's ends are closed here, so out and err reach end of file once fzf exits.
  in.close(0), out.close(1), err.close(1);
  ::fcntl(in.fd(1), F_SETFL, O_NONBLOCK);

  Captured captured;
  size_t written = 0;
  // With nothing to send, closing at once gives fzf an immediate end of input.
  if (input.empty()) in.close(1);
  std::string discarded;
  // Both output pipes are drained until end of file while input is written as fast as the pipe
  // accepts it, so neither side blocks on a full pipe.
  while (out.fd(0) >= 0 || err.fd(0) >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out.fd(0) >= 0) fds[n++] = {out.fd(0), POLLIN, 0};
    if (err.fd(0) >= 0) fds[n++] = {err.fd(0), POLLIN, 0};
    if (in.fd(1) >= 0) fds[n++] = {in.fd(1), POLLOUT, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in.fd(1)) {
        ssize_t w = ::write(in.fd(1), input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // The write end is closed once all input is sent or after a hard error, such as EPIPE when
        // fzf has already exited.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.close(1);
        continue;
      }
      char buf[8192];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      bool isOut = fds[i].fd == out.fd(0);
      if (r < 0 && errno == EINTR) continue;
      // A read of 0 or an error closes that pipe, which leaves it out of the next poll set.
      if (r <= 0) (isOut ? out : err).close(0);
      else (isOut ? captured.out : discarded).append(buf, static_cast<size_t>(r));
    }
  }
  in.close(1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reads as -1, which the caller treats like any other non-zero status.
  captured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return captured;
}

// Writing to fzf after it has gone must not end this process.
class IgnoreSigpipe {
 public:
  // The old disposition is saved and restored on destruction, so SIGPIPE stays ignored only while
  // the guard lives.
  IgnoreSigpipe() { ::sigaction(SIGPIPE, nullptr, &old_), ::signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

}  // namespace

std::string rfc3339Local(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // to_time_t may round up; stepping back one second when it overshot keeps the seconds truncated.
  if (std::chrono::system_clock::from_time_t(secs) > t) --secs;  // whole seconds, rounded down
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  long offset = tm.tm_gmtoff;
  if (offset == 0) return out + "Z";
  char zone[48];
  long a = offset < 0 ? -offset : offset;
  // An offset of -16200 seconds prints -04:30.
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
  return out + zone;
}

std::string fzfInput(const std::vector<sessions::LogFile>& logs) {
  std::string text;
  for (size_t i = 0; i < logs.size(); ++i) {
    char position[32];
    // Zero-padded to four digits, so the twelfth log is 0011; lists longer than 9999 entries only
    // make the field wider.
    std::snprintf(position, sizeof position, "%04zu", i);
    if (i > 0) text.push_back('\n');
    text += std::string(position) + "\t" + rfc3339Local(logs[i].ModTime) + "\t" + field(logs[i].Name) + "\t" +
            field(logs[i].Dir);
  }
  return text;
}

std::optional<size_t> parseFzfSelection(std::string_view output, size_t count) {
  std::string_view text = murmex::text::trimSpace(output);
  if (text.empty()) return std::nullopt;
  // Only the text before the first tab counts, so "0011\t..." gives 11.
  std::string_view number = text.substr(0, text.find('\t'));
  if (number.starts_with('+')) number.remove_prefix(1);  // a leading sign is allowed
  long long value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // A position outside the list gives nothing, which keeps the index into logs in range.
  if (value < 0 || static_cast<unsigned long long>(value) >= count) return std::nullopt;
  return static_cast<size_t>(value);
}

std::optional<std::string> findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  size_t start = 0;
  // The <= lets a trailing colon yield one more empty entry, and an empty entry means the current
  // directory: ":/bin" tries ./fzf first, and an unset PATH tries only ./fzf.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(start, end - start));
    std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(name);
    struct stat st;
    // A candidate must be a regular file that this process may execute.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> pickWithFzf(const std::vector<sessions::LogFile>& logs) {
  auto program = findOnPath("fzf");
  if (!program) return std::nullopt;
  IgnoreSigpipe guard;
  auto captured = runFzf(*program, fzfInput(logs));
  // fzf exits non-zero when the user aborts or nothing matches, and both cases give no choice.
  if (!captured || captured->status != 0) return std::nullopt;
  auto position = parseFzfSelection(captured->out, logs.size());
  if (!position) return std::nullopt;
  return logs[*position].Path;
}

}  // namespace murmex::pickers
