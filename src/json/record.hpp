#pragma once
// Reading JSON with simdjson, leniently where real logs need it.
//
// Parser::parse validates fully. Only when simdjson rejects a text for invalid UTF-8, a lone
// surrogate escape or an integer beyond 64 bits is the text mended (U+FFFD for the first two,
// a floating-point literal for the last) and parsed again, so clean input pays nothing.
#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace murmex::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;

// One JSON object read by the member conventions of the log readers: keys compared exactly,
// the last of repeated keys counts, a member of the wrong type reads as absent.
// A default Record is an object without members (also what JSON null reads as).
class Record {
 public:
  Record() = default;
  explicit Record(Object object) : object_(object) {}

  bool empty() const { return !object_ || object_->size() == 0; }
  // The member's value (last occurrence), or nothing.
  std::optional<Element> get(std::string_view key) const;
  // The member when it is a string, else "".
  std::string_view str(std::string_view key) const;
  // True when the member is a string equal to `text`.
  bool is(std::string_view key, std::string_view text) const;
  // The member when it is an object, else an empty Record.
  Record obj(std::string_view key) const;
  // Matches the key exactly or regardless of ASCII letter case; the last matching member counts.
  std::optional<Element> getFolded(std::string_view key) const;

  const std::optional<Object>& object() const { return object_; }

 private:
  std::optional<Object> object_;
};

// A reusable parser. Values it returns stay valid until the next call on the same parser.
class Parser {
 public:
  // `text` must have simdjson::SIMDJSON_PADDING readable bytes after its end (the line reader
  // guarantees this). Returns the value or the simdjson error after the lenient retry.
  simdjson::simdjson_result<Element> parsePadded(std::string_view text);
  // Copies `text` into padded scratch space first.
  simdjson::simdjson_result<Element> parse(std::string_view text);

  // One line of a log as a record: an object, or null as an empty record. Anything else
  // (bad syntax, another kind of value, text after the value) gives nothing.
  std::optional<Record> recordPadded(std::string_view line);
  std::optional<Record> record(std::string_view line);

 private:
  simdjson::dom::parser parser_;
  std::string scratch_;
  std::string mended_;
};

// Replaces invalid UTF-8 (once per maximal invalid subpart) and lone \uD800-\uDFFF escapes
// inside strings by U+FFFD, and turns integers beyond the 64-bit range into floating-point
// literals. Returns the mended text.
std::string mend(std::string_view text);

// Where a JSON syntax problem is: used for our own error messages.
struct SyntaxError {
  size_t offset;
  std::string what;  // e.g. "invalid character 'x'" or "unexpected end of JSON input"
};

// Scans one JSON value starting at `pos` (after leading white space). Returns the offset just
// past it, or where and why the text is not JSON. Does not check string contents for UTF-8.
std::expected<size_t, SyntaxError> scanValue(std::string_view text, size_t pos);

// Offset of the first byte at or after `pos` that is not JSON white space.
size_t skipWhitespace(std::string_view text, size_t pos);

// The whole text must be one JSON value, white space around it allowed.
// Errors: "unexpected end of JSON input", "invalid character 'x' at byte N",
// "unexpected data after JSON value at byte N".
Result<Element> parseDocument(Parser& parser, std::string_view text);

// The first JSON value of `text`; anything after it is ignored. An empty text (or only white
// space) gives the error "EOF"; truncated JSON "unexpected EOF"; else as parseDocument.
Result<Element> parseFirstValue(Parser& parser, std::string_view text);

// simdjson's element type as a word for messages: "string", "number", "object", ...
std::string_view typeName(const Element& element);

}  // namespace murmex::json
