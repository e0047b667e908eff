#pragma once
// The event loop: runs a model (Init / Update / View) until it asks to quit.
//
// The model type provides
//   Cmd Init() const;
//   std::pair<Model, Cmd> Update(const Msg&) const;
//   std::string View() const;
// The loop sends the window size first and again on every resize, turns input bytes into key
// messages (a lone Escape is reported after `escTimeoutMs` without further bytes), runs
// commands on background threads and hands their results back as messages. Interrupt,
// terminate and hang-up signals end the loop with the model as it is, without an error.
// Ctrl+Z suspends the process and repaints on resume. The frame is erased on every way out.
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "error.hpp"
#include "tui/keys.hpp"
#include "tui/msg.hpp"
#include "tui/renderer.hpp"
#include "tui/terminal.hpp"

namespace murmex::tui {

struct ProgramOptions {
  int escTimeoutMs = 50;
};

// The model-independent half of the loop.
class LoopDriver {
 public:
  LoopDriver(TerminalIO& io, ProgramOptions options) : io_(io), options_(options) {}
  ~LoopDriver() { finish(); }
  LoopDriver(const LoopDriver&) = delete;
  LoopDriver& operator=(const LoopDriver&) = delete;

  Result<void> start();
  WindowSizeMsg sizeMessage();
  void exec(Cmd cmd);
  void render(const std::string& view);

  struct Batch {
    std::vector<Msg> messages;
    bool quit = false;
  };
  // Waits until there is at least one message for the model, or a reason to stop.
  Result<Batch> next();
  void finish();

 private:
  void handleKeys(std::vector<Key> keys, Batch& batch);
  void suspend(Batch& batch);

  TerminalIO& io_;
  ProgramOptions options_;
  KeyDecoder decoder_;
  Renderer renderer_;
  bool open_ = false;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reapFinished();
  std::vector<Worker> workers_;
  std::mutex mutex_;
  std::vector<Msg> results_;  // guarded by mutex_
};

template <class Model>
Result<Model> runProgram(Model model, TerminalIO& io, ProgramOptions options = {}) {
  LoopDriver driver(io, options);
  if (auto started = driver.start(); !started) return std::unexpected(started.error());
  try {
    driver.exec(model.Init());
    std::vector<Msg> pending{driver.sizeMessage()};
    for (;;) {
      for (auto& msg : pending) {
        auto [next, cmd] = model.Update(msg);
        model = std::move(next);
        if (cmd.quit) {
          driver.finish();
          return model;
        }
        driver.exec(std::move(cmd));
      }
      driver.render(model.View());
      auto batch = driver.next();
      if (!batch) {
        driver.finish();
        return std::unexpected(batch.error());
      }
      if (batch->quit) {
        driver.finish();
        return model;
      }
      pending = std::move(batch->messages);
    }
  } catch (const std::exception& e) {
    driver.finish();
    return fail(e.what());
  }
}

}  // namespace murmex::tui
