// Names inside quoted multipart header parameters: no line break and no bare quote survive, and
// the file name part of an upload comes from the last path element.
#include "fuzz_input.hpp"
#include "service/upload.hpp"
#include "text/path.hpp"

using namespace murmex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  std::string escaped = service::quoteEscape(text);
  fuzz::check(escaped.find_first_of("\r\n") == std::string::npos, "a line break in a header");
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\') {
      fuzz::check(i + 1 < escaped.size() && (escaped[i + 1] == '\\' || escaped[i + 1] == '"'),
                  "a lone backslash in a quoted name");
      ++i;
    } else {
      fuzz::check(escaped[i] != '"', "a bare quote ends the name early");
    }
  }
  std::string_view base = text::baseName(text);
  fuzz::check(!base.empty(), "an empty base name");
  fuzz::check(base == "/" || base.find('/') == std::string_view::npos, "a slash in a base name");
  return 0;
}
