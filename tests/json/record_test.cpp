/*
 * Checks the JSON layer from the outside. Parser::record accepts a line only if it is exactly one
 * object, or null, and it mends invalid UTF-8 and lone surrogates. Record reads members by fixed
 * conventions. parseDocument and parseFirstValue report errors with their own wording. The writer
 * functions escape strings for the service, and textFromContent flattens the several shapes a
 * content field can take.
 */
#include <gtest/gtest.h>

#include "json/content.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

using namespace murmex::json;

TEST(Record, LinesThatAreNotOneObjectAreNotRecords) {
  Parser p;
  // Each line fails for one reason: it is not an object, has trailing text, is truncated, uses
  // single quotes, has a raw tab inside a string, or has a leading zero.
  for (const char* line : {"[1]", "\"s\"", "42", "{\"a\":1} {\"b\":2}", "{\"a\":1}x", "{\"a\":", "{'a':1}",
                           "{\"a\":\"tab\there\"}", "{\"a\":01}"})
    EXPECT_FALSE(p.record(line).has_value()) << line;
  // null is accepted and reads as an empty record, not as a failure.
  auto null = p.record("null");
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE(null->empty());
}

TEST(Record, MemberConventions) {
  Parser p;
  // "k" appears twice, and "K" differs from it only in case.
  auto r = p.record(R"({"k":"first","n":3,"k":"last","o":{"x":"y"},"s":"str","K":"upper"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->str("k"), "last");  // the last of repeated keys
  EXPECT_EQ(r->str("n"), "");      // wrong type reads as absent
  EXPECT_EQ(r->str("missing"), "");
  EXPECT_TRUE(r->is("s", "str"));
  EXPECT_FALSE(r->is("n", ""));
  EXPECT_EQ(r->obj("o").str("x"), "y");
  EXPECT_TRUE(r->obj("s").empty());
  // getFolded("K") returns the value of the exact-case member "K" ("upper"), not "last" from "k".
  EXPECT_EQ(r->getFolded("K")->get_string().value(), "upper");
}

TEST(Record, LenientWhereLogsNeedIt) {
  Parser p;
  struct Case {
    std::string line;
    std::string value;
  } cases[] = {
      {"{\"a\":\"ok \xff\xfe end\"}", "ok \xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"{\"a\":\"\xe6\x97\"}", "\xEF\xBF\xBD"},                             // truncated sequence: one U+FFFD
      {R"({"a":"\ud800x"})", "\xEF\xBF\xBDx"},                              // lone high surrogate
      {R"({"a":"\udc00"})", "\xEF\xBF\xBD"},                                // lone low surrogate
      {R"({"a":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},                      // a valid pair stays
      {R"({"a":"\\ud800","b":1e3})", "\\ud800"},                            // an escaped backslash is text
      {R"({"big":123456789012345678901234567890,"a":"v"})", "v"},
      {R"({"neg":-9223372036854775809,"a":"v"})", "v"},
  };
  // Each invalid byte, truncated sequence or lone surrogate becomes U+FFFD (EF BF BD), a valid
  // pair decodes to its character, and numbers beyond 64 bits do not reject the record.
  for (const auto& c : cases) {
    auto r = p.record(c.line);
    ASSERT_TRUE(r) << c.line;
    EXPECT_EQ(r->str("a"), c.value) << c.line;
  }
  // Unlike bad bytes, an unknown escape such as \x is not mended.
  EXPECT_FALSE(p.record(R"({"a":"\x"})"));  // an invalid escape stays an error
}

TEST(Document, MessagesSayWhatAndWhere) {
  Parser p;
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"{} x", "invalid character after top-level value at byte 3"},
      {"{\"a\" 1}", "invalid character '1' after object key at byte 5"},
      {"<html>", "invalid character '<' looking for beginning of value at byte 0"},
  };
  // Offsets are zero-based byte positions; in "{} x" the x sits at byte 3.
  for (const auto& c : cases) {
    auto r = parseDocument(p, c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error);
  }
  EXPECT_TRUE(parseDocument(p, " {\"a\": [1, {\"b\": null}]} \n"));
}

TEST(Document, FirstValueIgnoresTheRest) {
  Parser p;
  // parseFirstValue words its errors differently from parseDocument: "EOF" for empty input,
  // "unexpected EOF" for a truncated value.
  EXPECT_EQ(parseFirstValue(p, "").error().message, "EOF");
  EXPECT_EQ(parseFirstValue(p, "{\"a\":").error().message, "unexpected EOF");
  // Only the first value is read; the second object and the trailing text are ignored.
  auto r = parseFirstValue(p, "{\"a\":\"b\"}\n{\"c\":1} trailing");
  ASSERT_TRUE(r);
  EXPECT_EQ(Record(r->get_object().value()).str("a"), "b");
}

TEST(Writer, EscapesLikeTheServiceExpects) {
  EXPECT_EQ(compactObject({{"label", "CLI (<box>&)"}, {"code", "x\"\\\n"}}),
            R"x({"code":"x\"\\\n","label":"CLI (\u003cbox\u003e\u0026)"})x");
  // prettyObject keeps the given key order and indents by two spaces.
  EXPECT_EQ(prettyObject({{"base_url", "u"}, {"api_token", "t"}}), "{\n  \"base_url\": \"u\",\n  \"api_token\": \"t\"\n}");
  std::string s;
  appendString(s, "\x01\xff\xE2\x80\xA8\xE6\x97\xA5");
  EXPECT_EQ(s, "\"\\u0001\\ufffd\\u2028\xE6\x97\xA5\"");
}

TEST(Content, TextFromContent) {
  Parser p;
  struct Case {
    std::string json;
    std::string text;
  } cases[] = {
      {R"({"c":"  hi  "})", "hi"},
      {R"({"c":{"text":" t "}})", "t"},
      {R"({"c":[{"text":" a"},{"text":""},"x",{"text":5},{"type":"image","text":"b "}]})", "a\nb"},
      {R"({"c":7})", ""},
      {R"({})", ""},
  };
  // Text is trimmed; in an array, an empty text, a non-string text and a bare string element are
  // dropped, and the rest are joined with newlines.
  for (const auto& c : cases) {
    auto r = p.record(c.json);
    ASSERT_TRUE(r);
    EXPECT_EQ(textFromContent(r->get("c")), c.text) << c.json;
  }
}
