/*
 * Drives the terminal side of the event loop. start opens the terminal, and next blocks on its
 * input until there are messages. exec runs each command on its own thread, which pushes its
 * message into results_ under mutex_ and wakes the wait. finish erases the frame, closes the
 * terminal and joins every thread; the destructor calls it too, and open_ keeps a second call from
 * writing again.
 */
#include "tui/program.hpp"

#include <csignal>

namespace murmex::tui {

Result<void> LoopDriver::start() {
  if (auto opened = io_.open(); !opened) {
    // A failed open is still followed by close, to undo whatever it had set up.
    io_.close();
    return opened;
  }
  open_ = true;
  return {};
}

WindowSizeMsg LoopDriver::sizeMessage() {
  Size s = io_.size();
  return {s.width, s.height};
}

void LoopDriver::exec(Cmd cmd) {
  if (!cmd.run) return;
  reapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread captures this, so it must be joined before the driver goes away; finish does that.
  std::thread thread([this, done, run = std::move(cmd.run)] {
    Msg msg = run();
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(msg));
    }
    // The wake interrupts a blocked io_.wait so that next() loops round and picks up the result.
    // done is set last, so a joined thread has already delivered its result.
    io_.wake();
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

// A thread's resources stay held until it is joined; join the ones that have ended.
void LoopDriver::reapFinished() {
  std::erase_if(workers_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
}

void LoopDriver::render(const std::string& view) {
  std::string bytes = renderer_.render(view, io_.size());
  if (!bytes.empty()) io_.write(bytes);
}

void LoopDriver::suspend(Batch& batch) {
  // The frame is erased before stopping so the shell gets a clean screen. A size message follows
  // because the terminal may have been resized while stopped.
  io_.write(renderer_.erase());
  io_.suspend();
  renderer_.invalidate();
  batch.messages.push_back(sizeMessage());
}

void LoopDriver::handleKeys(std::vector<Key> keys, Batch& batch) {
  for (auto& key : keys) {
    // Ctrl+Z never reaches the model; it suspends here.
    if (key.name() == "ctrl+z") {
      suspend(batch);
    } else {
      batch.messages.push_back(std::move(key));
    }
  }
}

Result<LoopDriver::Batch> LoopDriver::next() {
  Batch batch;
  while (batch.messages.empty() && !batch.quit) {
    {
      std::lock_guard lock(mutex_);
      // Background results are returned on their own, before any waiting on input.
      if (!results_.empty()) {
        batch.messages = std::move(results_);
        results_.clear();
        return batch;
      }
    }
    // With a partial sequence pending, the wait lasts only escTimeoutMs and then a Timeout flushes
    // it, for example as a lone "esc". Otherwise it blocks (-1).
    auto events = io_.wait(decoder_.pending() ? options_.escTimeoutMs : -1);
    if (!events) return std::unexpected(events.error());
    for (auto& event : *events) {
      switch (event.kind) {
        case InputEvent::Kind::Bytes:
          handleKeys(decoder_.feed(event.bytes), batch);
          break;
        case InputEvent::Kind::Timeout:
          handleKeys(decoder_.flush(), batch);
          break;
        // Nothing to do here: the loop goes round and finds the new result in results_.
        case InputEvent::Kind::Wake:
          break;
        case InputEvent::Kind::Closed:
          return fail("terminal input closed");
        case InputEvent::Kind::Signal:
          if (event.signal == SIGWINCH) {
            batch.messages.push_back(sizeMessage());
          } else if (event.signal == SIGTSTP) {
            suspend(batch);
          } else if (event.signal == SIGCONT) {
            renderer_.invalidate();
            batch.messages.push_back(sizeMessage());
          } else {
            // Any other signal delivered here ends the loop without an error.
            batch.quit = true;
          }
          break;
      }
    }
  }
  return batch;
}

void LoopDriver::finish() {
  if (open_) {
    io_.write(renderer_.erase());
    io_.close();
    open_ = false;
  }
  // Blocks until every command still running has returned.
  for (auto& worker : workers_) {
    if (worker.thread.joinable()) worker.thread.join();
  }
  workers_.clear();
}

}  // namespace murmex::tui
