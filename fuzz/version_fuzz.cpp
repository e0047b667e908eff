// Version numbers from the service: parsing never fails loudly, and "newer than" is a strict
// order (never both ways, never a version newer than itself).
#include "fuzz_input.hpp"
#include "service/update.hpp"

using namespace murmex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  size_t cut = text.find('\n');
  std::string_view a = text.substr(0, cut);
  std::string_view b = cut == std::string_view::npos ? std::string_view("0.1.0") : text.substr(cut + 1);
  (void)service::parseVersion(a);
  (void)service::parseVersion(b);
  fuzz::check(!service::versionGreater(a, a), "a version is newer than itself");
  fuzz::check(!(service::versionGreater(a, b) && service::versionGreater(b, a)), "newer both ways");
  return 0;
}
