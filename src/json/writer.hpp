#pragma once
// A small JSON writer: strings escaped the way the service and the configuration file expect
// ("<", ">" and "&" as \u003c, \u003e, \u0026; invalid UTF-8 as \ufffd).
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murmex::json {

// Appends `s` as a quoted JSON string.
void appendString(std::string& out, std::string_view s);

// A compact object of string members, keys in ascending byte order: {"a":"1","b":"2"}.
std::string compactObject(const std::map<std::string, std::string>& members);

// A two-space-indented object of string members in the given order, no final newline:
// {\n  "a": "1",\n  "b": "2"\n}
std::string prettyObject(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace murmex::json
