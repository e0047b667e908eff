/*
 * Tests runProgram, the loop that opens a TerminalIO, sends the model its size, then passes keys,
 * signals and background results to Update and draws View. FakeTerminal replays one scripted batch
 * per wait and counts opens, closes and suspends. Recorder logs every message as text, so each
 * test compares the exact sequence the model received and checks how the loop ended.
 */
#include "tui/program.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "fake_terminal.hpp"

namespace murmex::tui {
namespace {

using testing::FakeTerminal;

// Records what it is sent; "x" quits, "r" starts a background command.
struct Recorder {
  std::vector<std::string> seen;

  Cmd Init() const { return Cmd::none(); }
  std::pair<Recorder, Cmd> Update(const Msg& msg) const {
    // Update is const and returns a new model; the recorder copies itself and appends to the copy.
    Recorder next = *this;
    if (auto* k = std::get_if<Key>(&msg)) {
      next.seen.push_back(k->name());
      if (k->name() == "x") return {next, Cmd::Quit()};
      if (k->name() == "r") {
        // The command carries a function returning a filter result with generation 42, which must
        // reach Update as a message.
        return {next, Cmd{[] { return Msg{FilterMatchesMsg{42, nullptr}}; }, false}};
      }
    } else if (auto* s = std::get_if<WindowSizeMsg>(&msg)) {
      next.seen.push_back("size " + std::to_string(s->width) + "x" + std::to_string(s->height));
    } else if (auto* f = std::get_if<FilterMatchesMsg>(&msg)) {
      next.seen.push_back("result " + std::to_string(f->generation));
    }
    return {next, Cmd::none()};
  }
  std::string View() const { return "frame " + std::to_string(seen.size()); }
};

using Seen = std::vector<std::string>;

TEST(Program, SendsTheSizeFirstThenKeysUntilTheModelQuits) {
  FakeTerminal term;
  // Keys after x in the same batch are never delivered, because the loop stops once the model
  // quits.
  term.script = {{FakeTerminal::bytes("ab")}, {FakeTerminal::bytes("x"), FakeTerminal::bytes("c")}};
  auto final = runProgram(Recorder{}, term);
  ASSERT_TRUE(final);
  EXPECT_EQ(final->seen, (Seen{"size 80x24", "a", "b", "x"}));
  EXPECT_EQ(term.opens, 1);
  EXPECT_EQ(term.closes, 1);
  // The last frame was drawn and then erased.
  EXPECT_TRUE(term.output.ends_with("\r\x1b[J")) << term.output;
  // The view after size, a and b (three entries) was drawn before the quit.
  EXPECT_NE(term.output.find("frame 3"), std::string::npos);
}

TEST(Program, SignalsEndTheLoopWithTheModelAsItIs) {
  // SIGINT, SIGTERM and SIGHUP each end the loop successfully with the model as it was, with no
  // quit command needed.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    FakeTerminal term;
    term.script = {{FakeTerminal::bytes("a")}, {FakeTerminal::signal(sig)}};
    auto final = runProgram(Recorder{}, term);
    ASSERT_TRUE(final) << sig;
    EXPECT_EQ(final->seen, (Seen{"size 80x24", "a"})) << sig;
    EXPECT_EQ(term.closes, 1);
  }
}

TEST(Program, ClosedInputIsAnError) {
  FakeTerminal term;
  term.script = {{FakeTerminal::bytes("a")}, {FakeTerminal::closed()}};
  auto final = runProgram(Recorder{}, term);
  // Closed input turns into an error result, yet the terminal is still closed exactly once.
  ASSERT_FALSE(final);
  EXPECT_EQ(final.error().message, "terminal input closed");
  EXPECT_EQ(term.closes, 1);
}

TEST(Program, DeliversTheBackgroundResultAsAMessage) {
  FakeTerminal term;
  // A lone escape followed by a timeout becomes the esc key, and SIGWINCH makes the loop send the
  // size again.
  term.script = {{FakeTerminal::bytes("\x1b")}, {FakeTerminal::timeout()}, {FakeTerminal::signal(SIGWINCH)}, {FakeTerminal::bytes("r")}};
  // Wrap Recorder so that the result message ends the loop.
  struct Model {
    Recorder inner;
    Cmd Init() const { return Cmd::none(); }
    std::pair<Model, Cmd> Update(const Msg& msg) const {
      auto [next, cmd] = inner.Update(msg);
      if (std::holds_alternative<FilterMatchesMsg>(msg)) cmd = Cmd::Quit();
      return {Model{next}, cmd};
    }
    std::string View() const { return inner.View(); }
  };
  auto final = runProgram(Model{}, term);
  ASSERT_TRUE(final);
  // After r, the script is empty, so FakeTerminal waits for the background result's wake, and the
  // result message makes the wrapper quit.
  EXPECT_EQ(final->inner.seen, (Seen{"size 80x24", "esc", "size 80x24", "r", "result 42"}));
}

TEST(Program, CtrlZSuspendsAndRepaintsWhole) {
  FakeTerminal term;
  // Byte 0x1a is ctrl+z: the terminal is suspended, and afterwards the model gets a fresh size
  // message instead of the key.
  term.script = {{FakeTerminal::bytes("a\x1a")}, {FakeTerminal::bytes("x")}};
  auto final = runProgram(Recorder{}, term);
  ASSERT_TRUE(final);
  EXPECT_EQ(term.suspends, 1);
  EXPECT_EQ(final->seen, (Seen{"size 80x24", "a", "size 80x24", "x"}));
}

TEST(Program, ReportsTheTerminalsErrors) {
  FakeTerminal term;
  term.openError = "could not open a new TTY: open /dev/tty: No such device or address";
  auto final = runProgram(Recorder{}, term);
  ASSERT_FALSE(final);
  EXPECT_EQ(final.error().message, term.openError);
  // When open fails, its message is returned unchanged and nothing is written.
  EXPECT_TRUE(term.output.empty());
}

}  // namespace
}  // namespace murmex::tui
