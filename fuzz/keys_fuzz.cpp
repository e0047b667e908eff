// The key decoder: bytes split across reads decode to the same keys as in one read.
#include "fuzz_input.hpp"
#include "tui/keys.hpp"

using namespace murmex;

// The first byte only sets the chunk size and is never decoded; the remaining bytes are the keys'
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view bytes = fuzz::asText(data + 1, size - 1);
  // The chunk size runs from 1 to 8 bytes; a first byte of 13, for example, gives 13 % 8 + 1 = 6.
  size_t chunk = data[0] % 8 + 1;

  tui::KeyDecoder whole;
  auto expected = whole.feed(bytes);
  // Flushing appends whatever the decoder still held back, so the expected list is complete before
  // it is compared.
  for (auto& key : whole.flush()) expected.push_back(std::move(key));

  tui::KeyDecoder pieces;
  std::vector<tui::Key> got;
  // substr clamps the last piece, so 10 bytes in chunks of 4 are fed as 4, 4 and 2.
  for (size_t at = 0; at < bytes.size(); at += chunk)
    for (auto& key : pieces.feed(bytes.substr(at, chunk))) got.push_back(std::move(key));
  for (auto& key : pieces.flush()) got.push_back(std::move(key));

  fuzz::check(!whole.pending() && !pieces.pending(), "bytes left after a flush");
  fuzz::check(got == expected, "split reads decode differently");
  return 0;
}
