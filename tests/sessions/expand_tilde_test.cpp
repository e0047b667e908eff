/*
 * Checks that tilde expansion reads HOME afresh on each call, drops a trailing slash from it,
 * expands only a leading "~/", and returns the input unchanged when HOME is empty or unset.
 */
#include <gtest/gtest.h>

#include "home_fixture.hpp"
#include "sessions/discovery.hpp"

namespace murmex::sessions {
namespace {

using ExpandTilde = testing::HomeFixture;

TEST_F(ExpandTilde, UsesHomeAtCallTime) {
  setenv("HOME", "/home/ana/", 1);
  EXPECT_EQ(expandTilde("~/.pi/agent/sessions"), "/home/ana/.pi/agent/sessions");
  EXPECT_EQ(expandTilde("~/"), "/home/ana");
  EXPECT_EQ(expandTilde("/etc/~/x"), "/etc/~/x");
  EXPECT_EQ(expandTilde(""), "");
  setenv("HOME", "/other", 1);
  EXPECT_EQ(expandTilde("~/.codex"), "/other/.codex");
  setenv("HOME", "", 1);
  EXPECT_EQ(expandTilde("~/.codex"), "~/.codex");
  unsetenv("HOME");
  EXPECT_EQ(expandTilde("~/.codex"), "~/.codex");
}

}  // namespace
}  // namespace murmex::sessions
