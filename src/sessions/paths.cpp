/*
 * Lexical path helpers; cleanPath works in a single pass, copying elements into `out` while
 * `dotdot` marks how much of its front a later ".." may not remove. For example, "a//./b/../c"
 * gives "a/c": the "/"s and "." are skipped, "b" is appended, ".." cuts back to "a", and "c" is
 * added.
 */
#include "sessions/paths.hpp"

namespace murmex::sessions {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0;
  size_t dotdot = 0;  // out[:dotdot] holds ".." elements that cannot be backtracked over
  if (rooted) {
    out.push_back('/');
    r = 1;
    // For an absolute path the leading "/" is that floor, so backtracking never removes it.
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      // Both earlier branches left this ".." with r + 1 < n, so reading path[r + 1] stays in
      // range.
      r += 2;
      if (out.size() > dotdot) {
        // This steps back to the last "/" above the floor and cuts there: "/a/b" becomes "/a", "a"
        // becomes "", and "/a" becomes "/".
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        // In a relative path a ".." with nothing to cancel is kept, and the floor moves past it so
        // that "../.." survives. In an absolute path it is dropped.
        if (!out.empty()) out.push_back('/');
        out += "..";
        dotdot = out.size();
      }
    } else {
      // A separator is added unless `out` is empty or holds only the root "/".
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      while (r < n && path[r] != '/') out.push_back(path[r++]);
    }
  }
  // Input that cancels out completely, such as "a/..", ends here as ".".
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::string_view dir, std::string_view rest) {
  // When both parts are empty the result is "", not ".".
  if (dir.empty()) return rest.empty() ? std::string() : cleanPath(rest);
  if (rest.empty()) return cleanPath(dir);
  std::string joined;
  joined.reserve(dir.size() + 1 + rest.size());
  joined.append(dir).push_back('/');
  joined.append(rest);
  return cleanPath(joined);
}

std::string_view baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace murmex::sessions
