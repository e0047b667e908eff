// The key decoder under hostile input (cases the fuzzer met): numbers in escape sequences too
// large for any key, and the keys after them still decode.
#include <gtest/gtest.h>

#include <string>

#include "tui/keys.hpp"

namespace murmex::tui {
namespace {

TEST(KeyFaults, HugeParametersInSequences) {
  const std::string cases[] = {
      "\x1b[7777777777A",
      "\x1b[1;99999999999999999999B",
      "\x1b[99999999999999999999~",
      "\x1b[<99999999999;99999999999;99999999999M",
      "\x1b[200~" + std::string(100000, '9') + "\x1b[201~",
  };
  for (const auto& bytes : cases) {
    KeyDecoder decoder;
    auto keys = decoder.feed(bytes + "q");
    for (auto& key : decoder.flush()) keys.push_back(std::move(key));
    EXPECT_FALSE(decoder.pending());
    ASSERT_FALSE(keys.empty()) << testing::PrintToString(bytes);
    EXPECT_EQ(keys.back().name(), "q") << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace murmex::tui
