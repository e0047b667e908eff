#pragma once
// Lexical path operations: nothing here touches the file system.
#include <string>
#include <string_view>

namespace murmex::sessions {

// The shortest equivalent path: repeated "/" collapsed, "." elements dropped, "x/.." pairs
// removed, ".." at the start of an absolute path dropped, no trailing "/". "" becomes ".".
std::string cleanPath(std::string_view path);

// `dir` and `rest` with one "/" between them, cleaned. Empty parts are left out.
std::string joinPath(std::string_view dir, std::string_view rest);

// The last element of a path, trailing slashes ignored ("" gives ".", "///" gives "/").
std::string_view baseName(std::string_view path);

// The last element's part from its last "." on, or "" when it has none.
std::string_view extension(std::string_view path);

}  // namespace murmex::sessions
