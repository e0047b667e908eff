#pragma once
#include <string>
#include <string_view>

namespace murmex::text {

// Lexical path cleaning: repeated "/" collapsed, "." elements removed, "x/.." pairs removed,
// ".." at the start of an absolute path removed, no trailing "/". "" becomes ".".
std::string cleanPath(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result.
std::string joinPath(std::string_view a, std::string_view b);

// The last element of a path, trailing slashes ignored ("/" for the root, "." for "").
std::string_view baseName(std::string_view path);

// The last element's part from its last "." on, or "" when it has none.
std::string_view extension(std::string_view path);

}  // namespace murmex::text
