/*
 * Tests KeyDecoder, which turns raw terminal bytes into named keys. feed() returns only the keys
 * completed so far and keeps an unfinished escape sequence or UTF-8 character pending across
 * calls. flush() resolves whatever is still pending once the input wait has ended. names() renders
 * a bracketed paste as a single paste: entry.
 */
#include "tui/keys.hpp"

#include <gtest/gtest.h>

namespace murmex::tui {
namespace {

std::vector<std::string> names(const std::vector<Key>& keys) {
  std::vector<std::string> out;
  for (auto& k : keys) out.push_back(k.paste ? "paste:" + k.pasted : k.name());
  return out;
}

using Names = std::vector<std::string>;

TEST(KeyDecoder, NamesTheKeysOfOneRead) {
  struct Case {
    const char* what;
    std::string bytes;
    Names keys;
  };
  // An escape before another key means alt. In xterm parameters, modifier 3 is alt, 5 is ctrl and
  // 2 is shift. An unknown sequence is dropped up to its final byte, and everything between paste
  // start and paste end, escapes included, is pasted text.
  const Case cases[] = {
      {"several arrows in one read", "\x1b[B\x1b[B\x1b[A", {"down", "down", "up"}},
      {"SS3 arrows", "\x1bOA\x1bOD", {"up", "left"}},
      {"typed text", "qj/", {"q", "j", "/"}},
      {"UTF-8 characters", "日é", {"日", "é"}},
      {"enter, tab, backspace", "\r\t\x7f", {"enter", "tab", "backspace"}},
      {"control letters", "\x03\x01\x08\x0a\x17", {"ctrl+c", "ctrl+a", "ctrl+h", "ctrl+j", "ctrl+w"}},
      {"alt prefix", "\x1bq\x1b\r\x1b\x7f", {"alt+q", "alt+enter", "alt+backspace"}},
      {"alt with an arrow", "\x1b\x1b[D", {"alt+left"}},
      {"xterm modifiers", "\x1b[1;3C\x1b[1;5D\x1b[1;2A", {"alt+right", "ctrl+left", "shift+up"}},
      {"tilde keys", "\x1b[5~\x1b[6~\x1b[3~\x1b[3;3~\x1b[1~\x1b[4~", {"pgup", "pgdown", "delete", "alt+delete", "home", "end"}},
      {"home and end finals", "\x1b[H\x1b[F", {"home", "end"}},
      {"shift+tab", "\x1b[Z", {"shift+tab"}},
      {"unknown sequence is dropped whole", "\x1b[99~x", {"x"}},
      {"bracketed paste is one key", "a\x1b[200~q\x1b[Ahi\x1b[201~b", {"a", "paste:q\x1b[Ahi", "b"}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(names(d.feed(c.bytes)), c.keys) << c.what;
    EXPECT_FALSE(d.pending()) << c.what;
  }
}

TEST(KeyDecoder, WaitsForKeysSplitAcrossReads) {
  KeyDecoder d;
  EXPECT_EQ(names(d.feed("\x1b")), Names{});
  EXPECT_EQ(names(d.feed("[")), Names{});
  // The arrow completes, while the first two bytes of a three-byte character stay pending until
  // the next read.
  EXPECT_EQ(names(d.feed("B\xE6\x97")), Names{"down"});
  EXPECT_EQ(names(d.feed("\xA5")), Names{"日"});
  // A paste whose end marker is split mid-sequence stays pending as a whole until the marker
  // completes.
  EXPECT_EQ(names(d.feed("\x1b[200~abc\x1b[20")), Names{});
  EXPECT_EQ(names(d.feed("1~")), Names{"paste:abc"});
}

TEST(KeyDecoder, LoneEscapeIsAKeyOnceTheWaitIsOver) {
  KeyDecoder d;
  EXPECT_EQ(names(d.feed("\x1b")), Names{});
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(names(d.flush()), Names{"esc"});
  EXPECT_FALSE(d.pending());
  // An unfinished CSI after the wait: alt+[ and the rest as typed.
  d.feed("\x1b[1");
  // An unfinished CSI splits into escape plus its next byte, giving alt+[, followed by the digit
  // as a plain key.
  EXPECT_EQ(names(d.flush()), (Names{"alt+[", "1"}));
  // A stray byte of a multi-byte character cannot complete.
  d.feed("\xE6");
  EXPECT_EQ(names(d.flush()), Names{"\xEF\xBF\xBD"});
}

}  // namespace
}  // namespace murmex::tui
