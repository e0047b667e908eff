/*
 * Tests the helpers behind the fzf picker: local RFC 3339 times, the tab-separated lines fzf is
 * given, and reading fzf's output back as a list position. inZone sets TZ for one block and then
 * restores it, so zone-dependent results do not leak into other tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "pickers/fzf_picker.hpp"

using namespace murmex::pickers;
using murmex::sessions::LogFile;

namespace {

// Runs a block with TZ set, restoring the zone afterwards.
template <class F>
void inZone(const char* tz, F f) {
  const char* old = std::getenv("TZ");
  // The value is copied before setenv, because a pointer returned by getenv may not survive a
  // later setenv.
  std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
  f();
  // A TZ that was unset is unset again rather than set to "", which is read differently.
  old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  tzset();
}

std::chrono::system_clock::time_point utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // timegm reads the fields as UTC. The 900 ms added shows that fractions are dropped, not
  // rounded, in the output.
  return std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(900);
}

}  // namespace

TEST(FzfPicker, TimesInTheirOwnZone) {
  auto t = utc(2025, 3, 7, 8, 5, 41);
  inZone("UTC", [&] { EXPECT_EQ(rfc3339Local(t), "2025-03-07T08:05:41Z"); });
  inZone("CET-1", [&] { EXPECT_EQ(rfc3339Local(t), "2025-03-07T09:05:41+01:00"); });
  // A POSIX offset counts west as positive, so 08:05:41 UTC minus 5:30 gives 02:35:41-05:30.
  inZone("<-0530>5:30", [&] { EXPECT_EQ(rfc3339Local(t), "2025-03-07T02:35:41-05:30"); });
}

TEST(FzfPicker, InputLinesCannotBeForged) {
  inZone("UTC", [] {
    std::vector<LogFile> logs(3);
    for (size_t i = 0; i < logs.size(); ++i) {
      logs[i].ModTime = utc(2025, 1, 2, 3, 4, static_cast<int>(i));
      logs[i].Name = "n" + std::to_string(i) + ".jsonl";
      logs[i].Dir = "/d";
    }
    // Newline, tab and escape bytes become '?', so a name or directory cannot add a line or a
    // column.
    logs[1].Name = "evil\n0000\tx.jsonl";
    logs[2].Dir = "/tab\there\x1b[31m";
    EXPECT_EQ(fzfInput(logs),
              "0000\t2025-01-02T03:04:00Z\tn0.jsonl\t/d\n"
              "0001\t2025-01-02T03:04:01Z\tevil?0000?x.jsonl\t/d\n"
              "0002\t2025-01-02T03:04:02Z\tn2.jsonl\t/tab?here?[31m");
    // Index 10000 prints all five digits, so four is the minimum width, not a cut.
    std::vector<LogFile> many(10001);
    std::string text = fzfInput(many);
    EXPECT_NE(text.find("\n10000\t"), std::string::npos);
  });
}

TEST(FzfPicker, SelectionNamesAPositionInTheList) {
  struct Case {
    std::string output;
    std::optional<size_t> position;
  } cases[] = {
      {"0002\t2025\tn\td\n", 2}, {"  0000\tx", 0}, {"1", 1},     {"0003\tx", std::nullopt},
      {"-1\tx", std::nullopt},   {"a\tx", std::nullopt}, {" \n \n", std::nullopt}, {"", std::nullopt},
      {"0001\tx\n0002\ty", 1},   {"99999999999999999999999\t", std::nullopt}, {"1x\t", std::nullopt},
  };
  // With 3 logs, leading spaces are allowed and only the first line's number counts. Out-of-range,
  // negative, non-numeric, blank, overflowing or trailing-junk values give nullopt.
  for (const auto& c : cases) EXPECT_EQ(parseFzfSelection(c.output, 3), c.position) << c.output;
}
