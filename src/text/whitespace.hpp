#pragma once
#include <string>
#include <string_view>

namespace murmex::text {

// True for the code points with the Unicode White_Space property.
bool isSpace(char32_t cp);

// Removes leading and trailing Unicode white space. Invalid UTF-8 is never white space.
std::string_view trimSpace(std::string_view s);

// ASCII lower-casing, as used for source kinds.
std::string asciiLower(std::string_view s);

// ASCII case-insensitive equality.
bool equalFoldASCII(std::string_view a, std::string_view b);

}  // namespace murmex::text
