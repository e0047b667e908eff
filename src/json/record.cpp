/*
 * Implements Record's member lookups, the Parser with its one lenient retry, the mend pass that
 * rewrites rejected text, and whole-document parsing that pairs the syntax scanner with simdjson.
 * A line first goes to simdjson as it is. Only an error accepted by worthMending sends it through
 * mend, and the mended copy is kept in the parser's mended_ buffer. parseDocument and
 * parseFirstValue run scanValue first, so their errors carry a byte offset and wording of their
 * own, and then give only the scanned span to the parser.
 */
#include "json/record.hpp"

#include <cstring>

#include "text/whitespace.hpp"

namespace murmex::json {

// ---- Record ---------------------------------------------------------------------------------

std::optional<Element> Record::get(std::string_view key) const {
  // A default Record, which is also what JSON null gives, has no object, so every lookup on it
  // reads as absent.
  if (!object_) return std::nullopt;
  // Every member is scanned instead of stopping at the first match, so the last of repeated keys
  // wins: {"a":1,"a":2} gives 2.
  std::optional<Element> last;
  for (auto field : *object_)
    if (field.key == key) last = field.value;
  return last;
}

// A missing member and a non-string member both give the empty view, so the result alone cannot
// tell them from an empty string.
std::string_view Record::str(std::string_view key) const {
  auto value = get(key);
  std::string_view s;
  if (value && value->get_string().get(s) == simdjson::SUCCESS) return s;
  return {};
}

bool Record::is(std::string_view key, std::string_view text) const {
  auto value = get(key);
  // The is_string check keeps a non-string member from matching an empty `text` through str's
  // empty fallback.
  return value && value->is_string() && str(key) == text;
}

Record Record::obj(std::string_view key) const {
  auto value = get(key);
  Object o;
  // Any non-object member falls back to an empty Record, so chains like rec.obj("a").str("b") need
  // no check in between.
  if (value && value->get_object().get(o) == simdjson::SUCCESS) return Record(o);
  return Record();
}

std::optional<Element> Record::getFolded(std::string_view key) const {
  if (!object_) return std::nullopt;
  std::optional<Element> last;
  for (auto field : *object_)
    if (text::equalFoldASCII(field.key, key)) last = field.value;
  return last;
}

// ---- Parser ---------------------------------------------------------------------------------

namespace {

// Only these error codes can come from the damage that mend repairs; any other error, such as bad
// syntax or depth, is returned from the first parse unchanged.
bool worthMending(simdjson::error_code e) {
  return e == simdjson::UTF8_ERROR || e == simdjson::STRING_ERROR || e == simdjson::NUMBER_ERROR ||
         e == simdjson::NUMBER_OUT_OF_RANGE;
}

// Null maps to an empty Record and an object to a Record over it; a parse error or any other kind
// of root, such as an array or a number, gives nothing.
std::optional<Record> asRecord(simdjson::simdjson_result<Element> parsed) {
  Element root;
  if (parsed.get(root) != simdjson::SUCCESS) return std::nullopt;
  if (root.is_null()) return Record();
  Object o;
  if (root.get_object().get(o) != simdjson::SUCCESS) return std::nullopt;
  return Record(o);
}

}  // namespace

simdjson::simdjson_result<Element> Parser::parsePadded(std::string_view text) {
  // The final false tells simdjson not to copy the text into padded space, relying on the padding
  // the caller promises.
  auto first = parser_.parse(text.data(), text.size(), false);
  if (!worthMending(first.error())) return first;
  std::string mended = mend(text);
  // When mend changed nothing, the first error stands and no second, identical parse is made.
  if (mended == text) return first;
  // The mended text is kept in a member, so elements parsed from it stay valid after this call
  // returns; the reserve supplies the padding that simdjson reads past the end.
  mended_ = std::move(mended);
  mended_.reserve(mended_.size() + simdjson::SIMDJSON_PADDING);
  return parser_.parse(mended_.data(), mended_.size(), false);
}

simdjson::simdjson_result<Element> Parser::parse(std::string_view text) {
  // Reusing scratch_ keeps its capacity, so once a long line has been copied, shorter lines after
  // it need no new allocation.
  scratch_.assign(text);
  scratch_.reserve(scratch_.size() + simdjson::SIMDJSON_PADDING);
  return parsePadded(scratch_);
}

std::optional<Record> Parser::recordPadded(std::string_view line) { return asRecord(parsePadded(line)); }

std::optional<Record> Parser::record(std::string_view line) { return asRecord(parse(line)); }

// ---- Mending --------------------------------------------------------------------------------

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool inRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// Length of the valid UTF-8 sequence at s[i], or 0 with `consumed` set to the length of the
// maximal invalid subpart (at least 1) to replace by one U+FFFD.
size_t validSequence(std::string_view s, size_t i, size_t& consumed) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = at(i);
  size_t need;
  // The allowed range of the first continuation byte: after E0, ED, F0 and F4 it narrows to
  // exclude overlong forms, surrogates and code points past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b < 0x80) return 1;
  if (inRange(b, 0xC2, 0xDF)) need = 1;
  else if (b == 0xE0) need = 2, lo = 0xA0;
  else if (inRange(b, 0xE1, 0xEC) || inRange(b, 0xEE, 0xEF)) need = 2;
  else if (b == 0xED) need = 2, hi = 0x9F;
  else if (b == 0xF0) need = 3, lo = 0x90;
  else if (inRange(b, 0xF1, 0xF3)) need = 3;
  else if (b == 0xF4) need = 3, hi = 0x8F;
  else {
    // Bytes 80..C1 and F5..FF can never start a sequence, so each one is an invalid subpart of its
    // own.
    consumed = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    // Running out of input counts as a bad byte. E2 28 fails at k=1, so only E2 is replaced and 28
    // is read again as ASCII; E2 82 28 fails at k=2 and replaces E2 82 as one unit.
    bool ok = i + k < s.size() && inRange(at(i + k), k == 1 ? lo : 0x80, k == 1 ? hi : 0xBF);
    if (!ok) {
      consumed = k;
      return 0;
    }
  }
  return need + 1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape starting at s[i] ('\\'), or -1.
int escapeUnit(std::string_view s, size_t i) {
  // All six bytes must be present. A short or malformed escape gives -1, which falls in neither
  // surrogate range that mend tests.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = 2; k < 6; ++k) {
    int h = hexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Integers outside [-2^63, 2^64-1] are valid JSON that simdjson rejects; as floating-point
// literals they read as the number they are.
bool integerOutOfRange(std::string_view digits, bool negative) {
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  // Leading zeros are dropped first, so 007 compares as 7. Digit strings of equal length compare
  // like their numbers: 18446744073709551616 has 20 digits like the maximum and is greater.
  std::string_view max = negative ? "9223372036854775808" : "18446744073709551615";
  if (digits.size() != max.size()) return digits.size() > max.size();
  return digits > max;
}

// Copies a number-like run that starts at a '-' or digit outside a string and returns the index
// just after it.
size_t copyNumber(std::string_view s, size_t i, std::string& out) {
  size_t j = i;
  bool negative = s[j] == '-';
  if (negative) ++j;
  size_t digitsStart = j;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  // digitsEnd marks where the plain digit run ends. The next loop extends over other number
  // characters and tests for NUL separately, because strchr would otherwise match its own
  // terminator.
  size_t digitsEnd = j;
  while (j < s.size() && s[j] != '\0' && std::strchr("0123456789.eE+-", s[j]) != nullptr) ++j;
  out.append(s.substr(i, j - i));
  // Only a plain run of digits is an integer; anything longer ("1-2", "--e") is left as it is.
  bool integer = digitsEnd == j && j > digitsStart;
  // Appending .0 makes simdjson read 99999999999999999999 as the double 1e20 instead of failing.
  if (integer && integerOutOfRange(s.substr(digitsStart, j - digitsStart), negative))
    out.append(".0");
  return j;
}

}  // namespace

// Walks the text once and tracks only whether it is inside a string: numbers are rewritten outside
// strings, escapes inside them, and non-ASCII bytes everywhere.
std::string mend(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  bool inString = false;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      size_t consumed = 0;
      size_t len = validSequence(s, i, consumed);
      if (len) out.append(s.substr(i, len)), i += len;
      else out.append(kReplacement), i += consumed;
      continue;
    }
    // Outside strings only numbers are rewritten; every other byte, including the quote that opens
    // a string, is copied as it is.
    if (!inString) {
      if (c == '"') inString = true;
      if (c == '-' || (c >= '0' && c <= '9')) {
        i = copyNumber(s, i, out);
        continue;
      }
      out.push_back(c), ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      out.push_back(c), ++i;
      continue;
    }
    if (c != '\\') {
      out.push_back(c), ++i;
      continue;
    }
    int unit = escapeUnit(s, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = escapeUnit(s, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) out.append(s.substr(i, 12)), i += 12;
      else out.append("\\uFFFD"), i += 6;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.append("\\uFFFD"), i += 6;
    } else if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0x80) {
      // Any other escape: copy the backslash and the escaped character together.
      out.append(s.substr(i, 2)), i += 2;
    } else {
      // A backslash last or before a non-ASCII byte (an invalid escape either way): the byte
      // after it goes through the UTF-8 check like any other.
      out.push_back(c), ++i;
    }
  }
  return out;
}

// ---- Whole documents ------------------------------------------------------------------------

namespace {

// Appends the offset: at("invalid JSON value", 5) gives "invalid JSON value at byte 5".
std::string at(std::string what, size_t offset) { return what + " at byte " + std::to_string(offset); }

Result<Element> parseValue(Parser& parser, std::string_view text, size_t begin, size_t end) {
  Element root;
  // Only the scanned span is parsed. Each message uses the value's start as its offset, because
  // simdjson's codes carry no position.
  auto error = parser.parse(text.substr(begin, end - begin)).get(root);
  if (error == simdjson::SUCCESS) return root;
  switch (error) {
    case simdjson::DEPTH_ERROR: return fail(at("value nested too deeply", begin));
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE: return fail(at("number out of range", begin));
    default: return fail(at("invalid JSON value", begin));
  }
}

}  // namespace

Result<Element> parseDocument(Parser& parser, std::string_view text) {
  size_t begin = skipWhitespace(text, 0);
  auto end = scanValue(text, begin);
  if (!end) {
    // A scan error at or past the end means the text was cut short, and it is reported without an
    // offset.
    if (end.error().offset >= text.size()) return fail("unexpected end of JSON input");
    return fail(at(end.error().what, end.error().offset));
  }
  size_t after = skipWhitespace(text, *end);
  // Anything other than white space after the value fails here, before simdjson sees the text: "{}
  // x" fails at byte 3.
  if (after != text.size()) return fail(at("invalid character after top-level value", after));
  return parseValue(parser, text, begin, *end);
}

Result<Element> parseFirstValue(Parser& parser, std::string_view text) {
  size_t begin = skipWhitespace(text, 0);
  // This is checked before scanning, so an empty or blank text reports "EOF" rather than
  // "unexpected EOF".
  if (begin == text.size()) return fail("EOF");
  auto end = scanValue(text, begin);
  if (!end) {
    if (end.error().offset >= text.size()) return fail("unexpected EOF");
    return fail(at(end.error().what, end.error().offset));
  }
  // Text after *end is never examined.
  return parseValue(parser, text, begin, *end);
}

std::string_view typeName(const Element& element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: return "array";
    case simdjson::dom::element_type::OBJECT: return "object";
    case simdjson::dom::element_type::STRING: return "string";
    case simdjson::dom::element_type::BOOL: return "boolean";
    case simdjson::dom::element_type::NULL_VALUE: return "null";
    // simdjson's integer, unsigned integer and double kinds all fall into this default.
    default: return "number";
  }
}

}  // namespace murmex::json
