// The fzf exchange: what fzf prints back may name only a position in the list, and the lines
// we send it can never be forged by a log's name or directory (one line per log, the first
// field always the log's own position).
#include "fuzz_input.hpp"
#include "pickers/fzf_picker.hpp"

using namespace murmex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t count = data[0];
  std::string_view text = fuzz::asText(data + 1, size - 1);
  if (auto chosen = pickers::parseFzfSelection(text, count))
    fuzz::check(*chosen < count, "a selection outside the list");

  auto parts = fuzz::splitAtNul(text);
  std::vector<sessions::LogFile> logs;
  for (size_t i = 0; i + 1 < parts.size() && logs.size() < 8; i += 2)
    logs.push_back({.Path = "/l/" + parts[i], .Name = parts[i], .Dir = parts[i + 1]});
  std::string input = pickers::fzfInput(logs);
  size_t start = 0;
  for (size_t i = 0; i < logs.size(); ++i) {
    size_t end = input.find('\n', start);
    fuzz::check((end == std::string::npos) == (i + 1 == logs.size()), "fzf input line count");
    std::string_view line(input.data() + start, (end == std::string::npos ? input.size() : end) - start);
    fuzz::check(pickers::parseFzfSelection(line, logs.size()) == i, "a line selects another log");
    for (char c : line) {
      auto byte = static_cast<unsigned char>(c);
      fuzz::check(byte == '\t' || (byte >= 0x20 && byte != 0x7f), "a control character reaches fzf");
    }
    start = end + 1;
  }
  return 0;
}
