#pragma once
// Pieces shared by the fault tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace murmex::testing {

// Every file below `dir`, as paths relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    names.push_back(std::filesystem::relative(it->path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

inline size_t countOf(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace murmex::testing
