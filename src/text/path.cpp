/*
 * Lexical path helpers that never touch the file system. cleanPath splits the path at "/",
 * resolves the elements on a stack, and joins what is left.
 */
#include "text/path.hpp"

#include <vector>

namespace murmex::text {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    // Empty elements, which come from "//" or a trailing "/", and "." elements disappear.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the element before it. At the top of an absolute path it is dropped
      // ("/../a" gives "/a"), while in a relative path it is kept ("../../a" stays).
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  // For example, "a/.." gives "." and "/.." gives "/".
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  // When both parts are empty the result is "", not ".".
  if (a.empty()) return b.empty() ? std::string() : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined.push_back('/');
  joined.append(b);
  return cleanPath(joined);
}

std::string_view baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/') break;
    // This returns from the last dot on, so "a.tar.gz" gives ".gz" and ".bashrc" gives the whole
    // name; a "/" stops the search, so "x.d/f" gives "".
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace murmex::text
