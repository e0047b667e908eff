// The lenient JSON path: mending, parsing, and the syntax scanner behind our own messages.
// Properties: mending is idempotent and always yields valid UTF-8; a line that parses as-is
// parses the same after mending; the scanner and the document parser agree on success.
#include <simdjson.h>

#include "fuzz_input.hpp"
#include "json/record.hpp"

using namespace murmex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  static json::Parser parser;

  std::string mended = json::mend(text);
  fuzz::check(simdjson::validate_utf8(mended.data(), mended.size()), "mended text is not valid UTF-8");
  fuzz::check(json::mend(mended) == mended, "mending is not idempotent");

  // The mended text either parses or stays an error; never a crash.
  bool mendedParses = !parser.parse(mended).error();
  bool lenientParses = !parser.parse(text).error();
  fuzz::check(lenientParses == mendedParses, "lenient parse and parse of the mended text disagree");
  (void)parser.record(text);

  auto document = json::parseDocument(parser, text);
  auto scanned = json::scanValue(text, 0);
  if (document) {
    fuzz::check(scanned.has_value(), "a document parsed that the scanner rejects");
    fuzz::check(json::skipWhitespace(text, *scanned) == text.size(), "scanner stopped before the end");
  }
  if (scanned) fuzz::check(*scanned <= text.size(), "scanner offset past the end");
  else fuzz::check(scanned.error().offset <= text.size(), "error offset past the end");
  (void)json::parseFirstValue(parser, text);
  return 0;
}
