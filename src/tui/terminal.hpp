#pragma once
// The terminal as the event loop sees it: an interface, so that the loop can be driven by a
// scripted fake in tests, and the real thing over termios.
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace murmex::tui {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct InputEvent {
  enum class Kind { Bytes, Signal, Wake, Timeout, Closed };
  Kind kind = Kind::Timeout;
  std::string bytes;
  int signal = 0;
};

class TerminalIO {
 public:
  virtual ~TerminalIO() = default;
  // Raw mode, cursor hidden, bracketed paste on, signals routed to wait().
  virtual Result<void> open() = 0;
  // Undoes open(); safe to call more than once.
  virtual void close() = 0;
  virtual Size size() = 0;
  // Blocks until input, a signal, a wake() or the timeout (-1: none) and reports what came.
  virtual Result<std::vector<InputEvent>> wait(int timeoutMs) = 0;
  virtual void write(std::string_view bytes) = 0;
  // Thread-safe: makes a blocked wait() return with a Wake event.
  virtual void wake() = 0;
  // Gives the terminal back, stops the process (Ctrl+Z) and takes the terminal again once
  // the process is continued.
  virtual void suspend() = 0;
};

// The process's terminal: keys from standard input, or from /dev/tty when standard input is
// not a terminal; drawing on standard output. The terminal state is restored on close(), on
// destruction, and (as far as a signal handler can) when the process crashes. Interrupt,
// terminate, hang-up, window-size, stop and continue signals are reported by wait().
class TtyTerminal final : public TerminalIO {
 public:
  TtyTerminal();
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  Result<void> open() override;
  void close() override;
  Size size() override;
  Result<std::vector<InputEvent>> wait(int timeoutMs) override;
  void write(std::string_view bytes) override;
  void wake() override;
  void suspend() override;

 private:
  Result<void> enterRaw();
  void leaveRaw();
  void installSignals();
  void restoreSignals();

  int inFd_ = -1;
  bool ownsIn_ = false;
  int outFd_ = 1;
  bool raw_ = false;
  struct termios rawMode_ {};
  bool signalsInstalled_ = false;
  int signalPipe_[2] = {-1, -1};
  int wakePipe_[2] = {-1, -1};
};

}  // namespace murmex::tui
