#pragma once
// Small hand-made logs for the preview tests.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace murmex::preview::testing {

// A log file in its own temporary directory, gone with the object.
class LogFixture {
 public:
  explicit LogFixture(std::string_view content) : path_(dir_.write("log.jsonl", content).string()) {}
  explicit LogFixture(const std::vector<std::string>& lines) : LogFixture(joined(lines)) {}
  const std::string& path() const { return path_; }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }

 private:
  murmex::testing::TempDir dir_;
  std::string path_;
};

// Names parameterized cases after their `name` field.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
    return param.param.name;
  }
};

// A JSON line too long for any log reader (3 MiB), holding an otherwise valid record.
inline std::string overLongLine() {
  return R"({"type":"message","role":"user","content":")" + std::string(3u << 20, 'x') + "\"}";
}

// `count` distinct one-line texts "m0", "m1", ...
inline std::vector<std::string> numbered(size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) out.push_back("m" + std::to_string(i));
  return out;
}

}  // namespace murmex::preview::testing
