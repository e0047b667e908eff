/*
 * Drives the process's terminal over termios and poll. open() picks the input descriptor (standard
 * input when it is a terminal, otherwise a newly opened /dev/tty), creates a signal pipe and a
 * wake pipe, switches to raw mode and installs handlers. Loop signals become single bytes in the
 * signal pipe, so wait() can poll input, signals and wake() calls together and return them as one
 * list of events. The handlers read file-scope globals that enterRaw and installSignals set, so
 * that state is per process, not per object. close() leaves raw mode and then puts the previous
 * handlers back.
 */
#include "tui/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace murmex::tui {

namespace {

// Matches open()'s promise of a hidden cursor and bracketed paste; kLeaveSequences undoes both and
// is also what the crash handler writes.
constexpr std::string_view kEnterSequences = "\x1b[?25l\x1b[?2004h";
constexpr std::string_view kLeaveSequences = "\x1b[?2004l\x1b[?25h";

// Each loop signal reaches wait() as one byte holding its number; gOldLoop and gOldCrash keep the
// previous handlers at the same indexes so restoreSignals can put them back.
constexpr std::array kLoopSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// State the signal handlers need; set while a terminal is open.
volatile sig_atomic_t gSignalFd = -1;
// Non-negative only while raw mode is on, so a crash before enterRaw or after leaveRaw leaves the
// terminal mode alone.
volatile sig_atomic_t gRestoreFd = -1;
// Copied from outFd_ in enterRaw, because the crash handler cannot reach the object.
volatile sig_atomic_t gOutFd = 1;
// The mode from before raw mode; leaveRaw restores from this global as well, not from a member.
struct termios gSaved;
struct sigaction gOldLoop[kLoopSignals.size()];
struct sigaction gOldCrash[kCrashSignals.size()];

// Loops because write may accept only part of the buffer; EINTR is retried, and any other error
// drops the rest without reporting it.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Does nothing but one write to the pipe; errno is saved and restored so the interrupted code
// never sees an error left by that write.
extern "C" void onLoopSignal(int signo) {
  int saved = errno;
  int fd = gSignalFd;
  if (fd >= 0) {
    auto byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] auto n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

// A crash: put the terminal back as it was, then let the signal take its course.
extern "C" void onCrashSignal(int signo) {
  int fd = gRestoreFd;
  if (fd >= 0) {
    tcsetattr(fd, TCSAFLUSH, &gSaved);
    [[maybe_unused]] auto n = ::write(gOutFd, kLeaveSequences.data(), kLeaveSequences.size());
  }
  // SA_RESETHAND has already reset the handler; with the default action set, raising the signal
  // again ends the process by the original signal instead of returning into the code that faulted.
  signal(signo, SIG_DFL);
  raise(signo);
}

// Reads until the non-blocking pipe is empty, when read returns -1 with EAGAIN, or 0 at end of
// file. Taking every pending byte keeps the pipe from staying readable and waking poll again.
void drain(int fd, std::string& into) {
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

TtyTerminal::TtyTerminal() = default;

// close() comes first so the terminal mode is restored before the pipes go; inFd_ is closed only
// when it was opened here, never standard input.
TtyTerminal::~TtyTerminal() {
  close();
  for (int fd : {signalPipe_[0], signalPipe_[1], wakePipe_[0], wakePipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (ownsIn_ && inFd_ >= 0) ::close(inFd_);
}

Result<void> TtyTerminal::open() {
  // Descriptors are set up on the first call only; a later open() after close() reuses them and
  // just re-enters raw mode and reinstalls the handlers.
  if (inFd_ < 0) {
    if (isatty(STDIN_FILENO)) {
      inFd_ = STDIN_FILENO;
    } else {
      inFd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (inFd_ < 0) return fail("could not open a new TTY: " + systemError("open", "/dev/tty").message);
      ownsIn_ = true;
    }
    // Both pipes are non-blocking so drain can empty them and no write to them blocks.
    if (pipe2(signalPipe_, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
      return fail(std::string("could not create a pipe: ") + std::strerror(errno));
    }
  }
  if (auto raw = enterRaw(); !raw) return raw;
  installSignals();
  return {};
}

// Clearing ISIG makes Ctrl+C and Ctrl+Z arrive as bytes instead of signals, IXON frees Ctrl+S and
// Ctrl+Q, and ICANON and ECHO off give unechoed bytes one at a time; VMIN 1 with VTIME 0 makes a
// read wait for at least one byte.
Result<void> TtyTerminal::enterRaw() {
  if (raw_) return {};
  struct termios saved;
  if (tcgetattr(inFd_, &saved) != 0) return fail(std::string("could not read the terminal mode: ") + std::strerror(errno));
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // gSaved is stored before tcsetattr so it is already valid when gRestoreFd is set; rawMode_ is
  // kept to re-apply after SIGCONT.
  gSaved = saved;
  rawMode_ = raw;
  gOutFd = outFd_;
  // TCSAFLUSH also discards input typed before the switch.
  if (tcsetattr(inFd_, TCSAFLUSH, &raw) != 0) return fail(std::string("could not set the terminal mode: ") + std::strerror(errno));
  gRestoreFd = inFd_;
  raw_ = true;
  writeAll(outFd_, kEnterSequences);
  return {};
}

// The leave sequences go out while still in raw mode, then the saved mode is restored and
// gRestoreFd cleared so a later crash leaves the terminal alone.
void TtyTerminal::leaveRaw() {
  if (!raw_) return;
  writeAll(outFd_, kLeaveSequences);
  tcsetattr(inFd_, TCSAFLUSH, &gSaved);
  gRestoreFd = -1;
  raw_ = false;
}

void TtyTerminal::installSignals() {
  if (signalsInstalled_) return;
  // Set before the handlers are installed, so a signal arriving right after installation already
  // finds the pipe.
  gSignalFd = signalPipe_[1];
  struct sigaction sa {};
  sa.sa_handler = onLoopSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes most interrupted calls, but poll is not restarted, so wait() handles EINTR
  // itself.
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kLoopSignals.size(); ++i) sigaction(kLoopSignals[i], &sa, &gOldLoop[i]);
  struct sigaction crash {};
  crash.sa_handler = onCrashSignal;
  sigemptyset(&crash.sa_mask);
  // SA_RESETHAND gives a second fault inside the handler the default action.
  crash.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < kCrashSignals.size(); ++i) sigaction(kCrashSignals[i], &crash, &gOldCrash[i]);
  signalsInstalled_ = true;
}

void TtyTerminal::restoreSignals() {
  if (!signalsInstalled_) return;
  for (size_t i = 0; i < kLoopSignals.size(); ++i) sigaction(kLoopSignals[i], &gOldLoop[i], nullptr);
  for (size_t i = 0; i < kCrashSignals.size(); ++i) sigaction(kCrashSignals[i], &gOldCrash[i], nullptr);
  gSignalFd = -1;
  signalsInstalled_ = false;
}

void TtyTerminal::close() {
  leaveRaw();
  restoreSignals();
}

// Tries the output descriptor, then the input, taking the first that reports a non-zero column
// count; otherwise 80 by 24.
Size TtyTerminal::size() {
  struct winsize ws {};
  for (int fd : {outFd_, inFd_}) {
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return {ws.ws_col, ws.ws_row};
  }
  return {80, 24};
}

Result<std::vector<InputEvent>> TtyTerminal::wait(int timeoutMs) {
  std::vector<InputEvent> events;
  struct pollfd fds[3] = {{inFd_, POLLIN, 0}, {signalPipe_[0], POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
  // A timeout of -1 blocks until something arrives; one call can return several events, in the
  // order signals, wake, input.
  int ready = poll(fds, 3, timeoutMs);
  if (ready < 0) {
    // Returns an empty list; the signal's byte is picked up by the next wait().
    if (errno == EINTR) return events;  // the handler has written to the signal pipe
    return fail(std::string("error waiting for input: ") + std::strerror(errno));
  }
  if (ready == 0) {
    events.push_back({InputEvent::Kind::Timeout, {}, 0});
    return events;
  }
  if (fds[1].revents & POLLIN) {
    std::string signals;
    drain(signalPipe_[0], signals);
    // One event per byte, so two SIGWINCH before a wait give two Signal events.
    for (char s : signals) {
      int signo = static_cast<unsigned char>(s);
      // Continued after a stop we did not arrange: the shell may have reset the mode.
      if (signo == SIGCONT && raw_) {
        tcsetattr(inFd_, TCSAFLUSH, &rawMode_);
        writeAll(outFd_, kEnterSequences);
      }
      events.push_back({InputEvent::Kind::Signal, {}, signo});
    }
  }
  if (fds[2].revents & POLLIN) {
    std::string ignored;
    drain(wakePipe_[0], ignored);
    events.push_back({InputEvent::Kind::Wake, {}, 0});
  }
  // Hang-up and error also lead to a read, so that end of input shows up as a Closed event.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    // At most 4096 bytes per call; the rest is read on the next wait().
    ssize_t n = ::read(inFd_, buf, sizeof buf);
    if (n > 0) {
      events.push_back({InputEvent::Kind::Bytes, std::string(buf, static_cast<size_t>(n)), 0});
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      events.push_back({InputEvent::Kind::Closed, {}, 0});
    }
  }
  return events;
}

void TtyTerminal::write(std::string_view bytes) { writeAll(outFd_, bytes); }

// Several wake() calls before a wait() are drained together and give one Wake event.
void TtyTerminal::wake() {
  char byte = 1;
  [[maybe_unused]] auto n = ::write(wakePipe_[1], &byte, 1);
}

// SIGTSTP is normally caught by onLoopSignal, which only reports it, so the default action is set
// for the raise to stop the process. Afterwards the previous handler returns and enterRaw reads
// the mode again, so gSaved becomes whatever the shell left.
void TtyTerminal::suspend() {
  leaveRaw();
  struct sigaction dfl {}, old {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &old);
  raise(SIGTSTP);  // returns once the process is continued
  sigaction(SIGTSTP, &old, nullptr);
  (void)enterRaw();
}

}  // namespace murmex::tui
