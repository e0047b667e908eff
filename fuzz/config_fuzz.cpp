// The configuration reader. Whatever it accepts must survive a save: serializing the values
// and reading them back gives the same values.
#include "config/config.hpp"
#include "fuzz_input.hpp"

using namespace murmex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = config::parseConfig(fuzz::asText(data, size));
  if (!parsed) {
    fuzz::check(!parsed.error().message.empty(), "an empty error message");
    return 0;
  }
  auto again = config::parseConfig(config::serializeConfig(*parsed));
  fuzz::check(again.has_value(), "a saved configuration does not read back");
  fuzz::check(again->BaseURL == parsed->BaseURL && again->APIToken == parsed->APIToken,
              "a saved configuration reads back different values");
  return 0;
}
