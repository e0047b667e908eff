#pragma once
// The update notice: ask the service for its newest release and say so when it is newer.
// Every failure is silent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <thread>
#include <vector>

#include "error.hpp"
#include "service/requests.hpp"

namespace murmex::service {

// GET <baseURL>/download/version; the "version" member as sent (not trimmed). `cancel`, when
// given, abandons the request once it turns true.
Result<std::string> fetchLatestVersion(std::string_view baseURL, std::chrono::milliseconds timeout = Limits{}.version,
                                       const std::atomic<bool>* cancel = nullptr);

// An optional leading "v", then white space trimmed, then dot-separated signed 64-bit integers.
std::optional<std::vector<int64_t>> parseVersion(std::string_view text);

// True when `a` is strictly newer than `b` (missing components count as 0); false when either
// does not parse.
bool versionGreater(std::string_view a, std::string_view b);

struct Update {
  std::string current;
  std::string latest;
  std::string installCommand;
};

// The update compared with `current` (the running version by default), or nothing.
std::optional<Update> availableUpdate(std::string_view baseURL, std::chrono::milliseconds timeout = Limits{}.version,
                                      const std::atomic<bool>* cancel = nullptr);
std::optional<Update> updateFor(std::string_view baseURL, std::string_view latest, std::string_view current);

// The three lines of the notice, the last followed by an empty line.
std::string updateNotice(const Update& update);

// Prints the notice on stdout when a newer version exists; otherwise nothing.
void printUpdateNotice(std::string_view baseURL, std::chrono::milliseconds timeout = Limits{}.version);

// The same check started in the background, so that it overlaps other work; print() waits for
// it (at most the time limit from the start of the request) and prints what printUpdateNotice
// would have printed. Destroyed without print(), it abandons the request and waits about a
// second at most, so a command that fails early does not sit out the limit.
class UpdateCheck {
 public:
  static UpdateCheck start(std::string baseURL, std::chrono::milliseconds timeout = Limits{}.version);
  UpdateCheck(UpdateCheck&&) noexcept = default;
  UpdateCheck& operator=(UpdateCheck&&) = delete;
  ~UpdateCheck();

  void print();
  // The outcome, waiting for it if needed (for tests and callers that print elsewhere).
  const std::optional<Update>& result();

 private:
  UpdateCheck() = default;
  struct State {
    std::optional<Update> update;
    std::atomic<bool> cancel{false};
  };
  std::shared_ptr<State> state_;  // shared with the worker, which may outlive this object
  std::thread worker_;
};

}  // namespace murmex::service
