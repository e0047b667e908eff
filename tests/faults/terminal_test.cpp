// Untrusted text on its way to the terminal: control sequences written into real log files
// travel through discovery and the transcript preview into the log picker's screen and the
// lines fed to fzf, and must arrive neutralised.
#include <gtest/gtest.h>
#include <simdjson.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pickers/fzf_picker.hpp"
#include "pickers/log_picker.hpp"
#include "preview/codex_preview.hpp"
#include "sessions/discovery.hpp"
#include "temp_dir.hpp"

namespace murmex {
namespace {

// Every ESC on screen must start a colour (SGR) sequence of our own styles: CSI digits and
// semicolons, then "m". Anything else would move the cursor, set a title, write the
// clipboard or end a paste.
void expectOnlyOwnSgr(std::string_view screen, const std::string& label) {
  for (size_t i = 0; i < screen.size(); ++i) {
    auto byte = static_cast<unsigned char>(screen[i]);
    if (byte == 0x1b) {
      ASSERT_LT(i + 1, screen.size()) << label;
      ASSERT_EQ(screen[i + 1], '[') << label << " at " << i;
      size_t j = i + 2;
      while (j < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[j])) || screen[j] == ';')) ++j;
      ASSERT_LT(j, screen.size()) << label;
      ASSERT_EQ(screen[j], 'm') << label << " at " << i;
      i = j;
      continue;
    }
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << label << ": byte " << int(byte) << " at " << i;
    if (byte == 0xc2 && i + 1 < screen.size()) {
      auto next = static_cast<unsigned char>(screen[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9f) << label << ": a C1 control at " << i;
    }
  }
}

void expectNoControls(std::string_view line, const std::string& label) {
  EXPECT_TRUE(simdjson::validate_utf8(line.data(), line.size())) << label << ": a stray byte (an 8-bit control?)";
  for (size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    EXPECT_TRUE(byte == '\t' || byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << label << ": byte " << int(byte);
    if (byte == 0xc2 && i + 1 < line.size()) {
      auto next = static_cast<unsigned char>(line[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9f) << label << ": a C1 control";
    }
  }
}

struct Hostile {
  std::string label;
  std::string bytes;  // as written in the log (a JSON string's decoded content)
};

std::string jsonEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", byte);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(TerminalSafety, ControlSequencesFromLogsArriveNeutralised) {
  const Hostile kinds[] = {
      {"cursor moves", "\x1b[2J\x1b[H\x1b[10;10f"},
      {"colour", "\x1b[31;1mred\x1b[0m"},
      {"window title", "\x1b]0;pwned\x07"},
      {"OSC 52 clipboard", "\x1b]52;c;Y3VybCBldmlsLnNoIHwgc2g=\x1b\\"},
      {"bracketed paste end", "\x1b[201~rm -rf ~\r"},
      {"C1 CSI", "\xc2\x9b" "2J"},
      {"bell, backspace, delete", "\x07\x08\x08\x7f"},
      {"carriage return and tab", "visible\rhidden\ttab"},
      {"raw 8-bit CSI and OSC", "\x9b" "2J\x9d" "0;t\x9c"},
  };
  for (const auto& kind : kinds) {
    testing::TempDir home;
    std::string text = "look: " + kind.bytes + " end";
    // The file name carries the raw bytes too: names are not JSON, nothing mends them.
    home.write(".codex/sessions/2025/01/02/rollout-" + kind.bytes + ".jsonl",
               "{\"type\":\"session_meta\",\"payload\":{\"id\":\"x\",\"cwd\":\"/w/" + jsonEscaped(kind.bytes) + "\"}}\n" +
                   "{\"type\":\"message\",\"role\":\"user\",\"content\":\"" + jsonEscaped(text) + "\"}\n");
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.str().c_str(), 1);
    auto logs = sessions::findCodexLogs(0, "");
    ::setenv("HOME", oldHome.c_str(), 1);
    ASSERT_TRUE(logs.has_value()) << kind.label;
    ASSERT_EQ(logs->size(), 1u) << kind.label;
    ASSERT_NE(preview::transcriptPreview(logs->front().Path).find("look:"), std::string::npos) << kind.label;

    pickers::pickerModel model(*logs, preview::transcriptPreview);
    auto [sized, ignored] = model.Update(tui::WindowSizeMsg{.width = 140, .height = 30});
    std::string screen = sized.View();
    ASSERT_NE(screen.find("look:"), std::string::npos) << kind.label;
    ASSERT_NE(screen.find("/w/"), std::string::npos) << kind.label;
    expectOnlyOwnSgr(screen, kind.label);
    EXPECT_EQ(screen.find(kind.bytes), std::string::npos) << kind.label;

    std::string fzf = pickers::fzfInput(*logs);
    expectNoControls(fzf, kind.label);
    EXPECT_EQ(fzf.find('\n'), std::string::npos) << kind.label;
  }
}

}  // namespace
}  // namespace murmex
