#pragma once
// A scripted terminal for driving the event loop without a tty.
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>

#include "tui/terminal.hpp"

namespace murmex::tui::testing {

class FakeTerminal final : public TerminalIO {
 public:
  std::deque<std::vector<InputEvent>> script;  // one element per wait() call
  Size currentSize{80, 24};
  std::string output;
  int opens = 0, closes = 0, suspends = 0;
  std::string openError;  // when set, open() fails with it

  static InputEvent bytes(std::string b) { return {InputEvent::Kind::Bytes, std::move(b), 0}; }
  static InputEvent signal(int s) { return {InputEvent::Kind::Signal, {}, s}; }
  static InputEvent timeout() { return {InputEvent::Kind::Timeout, {}, 0}; }
  static InputEvent closed() { return {InputEvent::Kind::Closed, {}, 0}; }

  Result<void> open() override {
    ++opens;
    if (!openError.empty()) return fail(openError);
    return {};
  }
  void close() override { ++closes; }
  Size size() override { return currentSize; }
  void write(std::string_view b) override { output.append(b); }
  void suspend() override { ++suspends; }

  // Scripted events first; once they run out, wait for a background result (wake), and
  // report a closed input if none comes, so a broken test fails instead of hanging.
  Result<std::vector<InputEvent>> wait(int) override {
    if (!script.empty()) {
      auto events = std::move(script.front());
      script.pop_front();
      return events;
    }
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return woken_; })) return std::vector{closed()};
    woken_ = false;
    return std::vector{InputEvent{InputEvent::Kind::Wake, {}, 0}};
  }
  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace murmex::tui::testing
