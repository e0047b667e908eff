// The lenient JSON fallback under hostile bytes (cases the fuzzer met or that sit next to
// them): mending yields valid UTF-8, is idempotent, and a mended text parses or stays an error.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

#include "json/record.hpp"

namespace murmex::json {
namespace {

using namespace std::string_literals;

TEST(Mend, HostileBytesGiveValidUtf8AndAStableResult) {
  const std::string cases[] = {
      "\"ok \xff\xfe end\""s,
      "\"\\ud800\\ud800\\udc00\""s,
      "\"\\uFFFD\\\x89" "d800\\udc00\"\0\0,b\"{\":2',null}]"s,  // an escaped invalid byte
      "\"\\\xe6\x97\xa5\""s,                                       // an escaped multi-byte character
      "\"\\\xe6\""s,
      "\"\\"s,
      "\"\\u12\""s,
      "{\"k\xed\xa0\x80\":1e999999,\"n\":-99999999999999999999999}"s,
      "e404------------------e:0"s,  // a number-like run that is not a number
      "[1-2,18446744073709551616-1,--18446744073709551616]"s,
      std::string(100000, '['),
  };
  Parser parser;
  for (const auto& text : cases) {
    std::string mended = mend(text);
    EXPECT_TRUE(simdjson::validate_utf8(mended.data(), mended.size())) << testing::PrintToString(text);
    EXPECT_EQ(mend(mended), mended) << testing::PrintToString(text);
    bool parses = !parser.parse(text).error();
    EXPECT_EQ(!parser.parse(mended).error(), parses) << testing::PrintToString(text);
    auto scanned = scanValue(text, 0);
    if (!scanned) {
      EXPECT_LE(scanned.error().offset, text.size());
    }
    EXPECT_FALSE(parseDocument(parser, text).has_value() && !scanned.has_value());
  }
}

}  // namespace
}  // namespace murmex::json
