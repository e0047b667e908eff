/*
 * Tests pickerModel, the two-pane log picker with the list on the left and a preview viewport on
 * the right. Its feed helper mirrors the event loop: a command with a run function is run at once
 * and its message fed back, so background filtering finishes within one feed. The tests cover pane
 * sizes, preview caching, keys while browsing and while filtering, and drawing of wide and hostile
 * text. They end with pickWithTerminalUI over a FakeTerminal.
 */
#include "pickers/log_picker.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "pickers/picker_style.hpp"
#include "text/width.hpp"
#include "tui/fake_terminal.hpp"
#include "tui/style.hpp"

namespace murmex::pickers {
namespace {

using tui::testing::FakeTerminal;

sessions::LogFile log(std::string path, std::string dir, std::string preview = {}) {
  sessions::LogFile f;
  f.Path = std::move(path);
  // Name is what follows the last '/': "/h/a.jsonl" gives "a.jsonl". The other fields keep their
  // defaults.
  f.Name = f.Path.substr(f.Path.rfind('/') + 1);
  f.Dir = std::move(dir);
  f.Preview = std::move(preview);
  return f;
}

std::vector<sessions::LogFile> threeLogs() {
  return {log("/h/a.jsonl", "/work/alpha", "fix the parser"),
          log("/h/b.jsonl", "/work/beta", "write docs"),
          log("/h/c.jsonl", "/work/gamma", "")};
}

tui::Key key(std::string name, bool alt = false) {
  tui::Key k;
  k.base = std::move(name);
  k.alt = alt;
  k.text = k.base.size() == 1;
  return k;
}

// A preview function that counts its calls per path.
struct CountingPreview {
  // The counts sit behind a shared_ptr, so every copy of this functor, including the test's own,
  // updates and reads the same map.
  std::shared_ptr<std::map<std::string, int>> calls = std::make_shared<std::map<std::string, int>>();
  std::map<std::string, std::string> texts;
  std::string operator()(const std::string& path) const {
    ++(*calls)[path];
    auto it = texts.find(path);
    return it == texts.end() ? "" : it->second;
  }
};

// Feeds messages the way the loop does, running background filters at once.
pickerModel feed(pickerModel m, const std::vector<tui::Msg>& msgs, tui::Cmd* last = nullptr) {
  for (auto& msg : msgs) {
    auto [next, cmd] = m.Update(msg);
    m = std::move(next);
    if (cmd.run) {
      // Only one level is run: any command returned by the follow-up Update is dropped, and *last
      // keeps the first-level command.
      auto [after, ignored] = m.Update(cmd.run());
      m = std::move(after);
    }
    if (last) *last = cmd;
  }
  return m;
}

tui::Msg size(int w, int h) { return tui::WindowSizeMsg{w, h}; }

TEST(LogPicker, SizeRule) {
  struct Case {
    int w, h;
    int listW, listH, viewW, viewH;
  };
  // At 120x40 the list content is 44x38 and the viewport 68x37; at 80x24 they are 36x22 and 36x21.
  // The viewport is always one row shorter. Zero width or three rows still leave 1.
  const Case cases[] = {
      {120, 40, 44, 38, 68, 37}, {80, 24, 36, 22, 36, 21}, {101, 24, 36, 22, 57, 21},
      {50, 24, 26, 22, 16, 21},  {10, 24, 1, 22, 16, 21},  {0, 40, 1, 38, 1, 37},
      {120, 3, 44, 1, 68, 1},
  };
  for (auto& c : cases) {
    pickerModel m = feed(pickerModel(threeLogs(), CountingPreview{}), {size(c.w, c.h)});
    EXPECT_EQ(m.list.width(), c.listW) << c.w << "x" << c.h;
    EXPECT_EQ(m.list.height(), c.listH) << c.w << "x" << c.h;
    EXPECT_EQ(m.viewport.width, c.viewW) << c.w << "x" << c.h;
    EXPECT_EQ(m.viewport.height, c.viewH) << c.w << "x" << c.h;
  }
  // The left share is capped at 40 and the rest goes right: 101 splits 40/61. In these cases each
  // pane's content is four columns less, as 80 gives 40 and then 36.
  EXPECT_EQ(splitWidth(80), (std::pair{40, 40}));
  EXPECT_EQ(splitWidth(101), (std::pair{40, 61}));
  EXPECT_EQ(splitWidth(10), (std::pair{-10, 20}));
  EXPECT_EQ(paneContentSize(3, 1, listPaneStyle), (std::pair{1, 1}));
}

TEST(LogPicker, PreviewFollowsTheCursorAndIsComputedOncePerLog) {
  CountingPreview preview;
  preview.texts = {{"/h/a.jsonl", "user: hello"}, {"/h/b.jsonl", "user: docs"}};
  pickerModel m(threeLogs(), preview);
  // Nothing is previewed until the first size message.
  EXPECT_TRUE(m.lastPreview.empty());
  m = feed(m, {size(120, 40)});
  EXPECT_EQ(m.lastPreview, "/h/a.jsonl");
  EXPECT_NE(tui::stripSgr(m.View()).find("user: hello"), std::string::npos);

  // Revisiting a and b does not recompute them: each path is asked for once.
  m = feed(m, {key("down"), key("down"), key("up"), key("up"), key("j")});
  EXPECT_EQ(m.lastPreview, "/h/b.jsonl");
  EXPECT_EQ((*preview.calls)["/h/a.jsonl"], 1);
  EXPECT_EQ((*preview.calls)["/h/b.jsonl"], 1);
  EXPECT_EQ((*preview.calls)["/h/c.jsonl"], 1);

  // An empty preview is shown as such and cached like any other.
  m = feed(m, {key("j"), key("k"), key("j")});
  EXPECT_EQ(m.lastPreview, "/h/c.jsonl");
  EXPECT_EQ((*preview.calls)["/h/c.jsonl"], 1);
  // An empty text is still stored in the cache, so c is not recomputed, and the view shows the
  // placeholder instead.
  EXPECT_EQ(m.previewCache->at("/h/c.jsonl"), "");
  EXPECT_NE(tui::stripSgr(m.View()).find("No preview available."), std::string::npos);
}

TEST(LogPicker, FilterWithNoMatchKeepsTheLastPreview) {
  CountingPreview preview;
  preview.texts = {{"/h/a.jsonl", "alpha preview"}};
  pickerModel m = feed(pickerModel(threeLogs(), preview), {size(120, 40), key("/")});
  for (char c : std::string("zzz")) m = feed(m, {key(std::string(1, c))});
  // With no match nothing is selected, yet the preview of the last selected log stays on screen.
  EXPECT_FALSE(m.list.selectedIndex().has_value());
  EXPECT_EQ(m.lastPreview, "/h/a.jsonl");
  EXPECT_NE(tui::stripSgr(m.View()).find("alpha preview"), std::string::npos);
}

TEST(LogPicker, KeysWhileBrowsing) {
  struct Case {
    const char* what;
    std::vector<tui::Msg> keys;
    bool quit;
    bool cancel;
    std::string selected;
  };
  // Alt-modified q and enter are ignored. Esc cancels even after a filter has been applied.
  const Case cases[] = {
      {"q cancels", {key("q")}, true, true, ""},
      {"esc cancels", {key("esc")}, true, true, ""},
      {"ctrl+c cancels", {key("ctrl+c")}, true, true, ""},
      {"enter chooses the cursor's path", {key("down"), key("enter")}, true, false, "/h/b.jsonl"},
      {"alt+q does nothing", {key("q", true)}, false, false, ""},
      {"alt+enter does nothing", {key("enter", true)}, false, false, ""},
      {"esc with an applied filter still cancels",
       {key("/"), key("g"), key("a"), key("tab"), key("esc")}, true, true, ""},
  };
  for (auto& c : cases) {
    tui::Cmd last;
    pickerModel m = feed(feed(pickerModel(threeLogs(), CountingPreview{}), {size(120, 40)}), c.keys, &last);
    EXPECT_EQ(last.quit, c.quit) << c.what;
    EXPECT_EQ(m.cancel, c.cancel) << c.what;
    EXPECT_EQ(m.selected, c.selected) << c.what;
  }
}

TEST(LogPicker, KeysWhileTheFilterInputIsOpen) {
  struct Case {
    const char* what;
    std::string typed;
    std::vector<tui::Msg> then;
    bool quit;
    bool cancel;
    std::string selected;
    tui::FilterState state;
  };
  // With the filter input open, q is typed as text. Esc closes and clears the filter without
  // quitting, while ctrl+c cancels at once. Only b's preview says docs, so enter picks it. An
  // empty filter picks the first log; no match quits nothing and leaves the filter.
  const Case cases[] = {
      {"q is typed, not a cancel", "q", {}, false, false, "", tui::FilterState::Filtering},
      {"esc closes the filter first", "be", {key("esc")}, false, false, "", tui::FilterState::Unfiltered},
      {"ctrl+c cancels", "be", {key("ctrl+c")}, true, true, "", tui::FilterState::Filtering},
      {"enter chooses the best match", "docs", {key("enter")}, true, false, "/h/b.jsonl",
       tui::FilterState::FilterApplied},
      {"enter on an empty filter chooses the first", "", {key("enter")}, true, false, "/h/a.jsonl",
       tui::FilterState::Filtering},
      {"enter with no match chooses nothing", "zzz", {key("enter")}, false, false, "",
       tui::FilterState::Unfiltered},
  };
  for (auto& c : cases) {
    pickerModel m = feed(pickerModel(threeLogs(), CountingPreview{}), {size(120, 40), key("/")});
    for (char ch : c.typed) m = feed(m, {key(std::string(1, ch))});
    tui::Cmd last;
    // The first case sends no further keys, so last stays default-constructed.
    if (!c.then.empty()) m = feed(m, c.then, &last);
    EXPECT_EQ(last.quit, c.quit) << c.what;
    EXPECT_EQ(m.cancel, c.cancel) << c.what;
    EXPECT_EQ(m.selected, c.selected) << c.what;
    EXPECT_EQ(m.list.filterState(), c.state) << c.what;
  }
}

// Rows of the screen, attributes removed.
std::vector<std::string> rows(const pickerModel& m) { return tui::splitLines(tui::stripSgr(m.View())); }

TEST(LogPicker, ViewDrawsTwoBoxesThatLineUpWhateverTheText) {
  tui::setColorsEnabled(false);
  CountingPreview preview;
  // The preview mixes double-width text, a tab, emoji with modifiers and joiners, a flag and a
  // combining accent, all of which must measure correctly.
  preview.texts = {{"/h/1", "user: 日本語のテキスト\n\tindented 👍🏽 e\xCC\x81\nassistant: 👨‍👩‍👧‍👦 🇺🇸 done"}};
  std::vector<sessions::LogFile> logs{log("/h/1", "/srv/日本語/프로젝트"), log("/h/2", "/srv/👨‍👩‍👧‍👦/🇺🇸/\tx"),
                                      log("/h/3", "/srv/cafe\xCC\x81/e\xCC\x81")};
  pickerModel m = feed(pickerModel(logs, preview), {size(100, 16)});
  auto lines = rows(m);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_TRUE(lines[0].starts_with("┌")) << lines[0];
  EXPECT_NE(lines[1].find("Preview"), std::string::npos);
  EXPECT_NE(lines[3].find("    indented"), std::string::npos);  // a tab is four spaces
  // find returns a byte offset, and "┐" takes three bytes in UTF-8, hence the + 3; displayWidth
  // then gives the left box's width in columns.
  int leftWidth = text::displayWidth(lines[0].substr(0, lines[0].find("┐") + 3));
  for (auto& line : lines) {
    // The left box's right edge is in the same column on every row.
    std::string left(text::cutToWidth(line, leftWidth));
    // Each right-edge character is three bytes, so the last three bytes of the cut row must be one
    // of them.
    std::string_view lastCluster = std::string_view(left).substr(left.size() - 3);
    EXPECT_TRUE(lastCluster == "┐" || lastCluster == "│" || lastCluster == "┘") << line;
  }
  // Every row with the right box is equally wide.
  int full = text::displayWidth(lines[0]);
  // Only the first six rows are compared against the full width.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(text::displayWidth(lines[i]), full) << lines[i];
  EXPECT_LE(full, 100);
  tui::setColorsEnabled(true);
}

TEST(LogPicker, LongDirectoriesAreCutWithAnEllipsis) {
  std::vector<sessions::LogFile> logs{log("/h/1", "/very/long/directory/name/that/goes/on/and/on/forever")};
  pickerModel m = feed(pickerModel(logs, CountingPreview{}), {size(80, 20)});
  // At width 80 the list content is 36 columns, so the directory is cut to fit, with "…" between
  // the borders.
  EXPECT_NE(rows(m)[3].find("│ /very/long/directory/name/that/goes… │"), std::string::npos) << rows(m)[3];
}

TEST(LogPicker, EscapeSequencesFromLogsNeverReachTheScreen) {
  CountingPreview preview;
  std::string nasty = "\x1b[2J\x1b[H\x1b[31mred\x1b]0;title\x07\x1b]52;c;aGk=\x07\x1b[201~\r\x9b" "1A\xC2\x9b";
  preview.texts = {{"/h/1", "user: " + nasty + "\nnext"}};
  std::vector<sessions::LogFile> logs{log("/h/1", "/srv/" + nasty, nasty)};
  // Opening the filter and typing r also draws the filter line, so that path is checked as well.
  pickerModel m = feed(pickerModel(logs, preview), {size(120, 30), key("/"), key("r")});
  std::string plain = tui::stripSgr(m.View());
  // Once the view's own attributes are stripped, only newlines and printable bytes remain; bytes
  // of 0x80 and above may pass as parts of UTF-8 characters.
  for (unsigned char b : plain) EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7f)) << int(b);
  EXPECT_EQ(plain.find("\xC2\x9b"), std::string::npos);
  // An escape byte from a log is drawn as the visible "␛" symbol followed by its text.
  EXPECT_NE(plain.find("␛[2J"), std::string::npos);
}

TEST(LogPicker, EventLoopOutcomes) {
  // Each inner vector is one scripted read; openError makes the terminal fail to open with that
  // message.
  auto run = [](std::vector<std::vector<tui::InputEvent>> script, std::string openError = {}) {
    FakeTerminal term;
    term.currentSize = {100, 20};
    term.openError = std::move(openError);
    for (auto& s : script) term.script.push_back(s);
    return pickWithTerminalUI(threeLogs(), CountingPreview{}, term);
  };
  EXPECT_EQ(run({{FakeTerminal::bytes("j\r")}}).value(), "/h/b.jsonl");
  EXPECT_EQ(run({{FakeTerminal::bytes("/docs\r")}}).value(), "/h/b.jsonl");
  EXPECT_EQ(run({{FakeTerminal::bytes("q")}}).error().message, "selection cancelled");
  // A lone escape followed by a read that times out counts as esc and cancels.
  EXPECT_EQ(run({{FakeTerminal::bytes("\x1b")}, {FakeTerminal::timeout()}}).error().message, "selection cancelled");
  // SIGTERM ends the picker with an empty value rather than an error.
  EXPECT_EQ(run({{FakeTerminal::signal(SIGTERM)}}).value(), "");
  // The terminal's open error reaches the caller unchanged.
  EXPECT_EQ(run({}, "no tty").error().message, "no tty");
}

}  // namespace
}  // namespace murmex::pickers
