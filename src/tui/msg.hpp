#pragma once
// Messages the event loop hands to a model, and the commands a model hands back.
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "tui/fuzzy.hpp"
#include "tui/keys.hpp"

namespace murmex::tui {

struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

// The result of a list filter run in the background, tagged with the filter text's generation
// so that results for text the user has since changed are dropped.
struct FilterMatchesMsg {
  uint64_t generation = 0;
  std::shared_ptr<const std::vector<Ranked>> matches;
};

using Msg = std::variant<Key, WindowSizeMsg, FilterMatchesMsg>;

// What a model asks of the loop: nothing, to quit, or to run a function on a background
// thread and deliver its result as a message.
struct Cmd {
  std::function<Msg()> run;
  bool quit = false;

  static Cmd none() { return {}; }
  static Cmd Quit() { return Cmd{{}, true}; }
  bool empty() const { return !quit && !run; }
};

}  // namespace murmex::tui
