#pragma once
// A directory walker: depth-first, a directory before its contents, each directory's entries in
// byte-wise order of their names. Symbolic links are never followed, the root included: a link
// is an entry that is not a directory. Errors (a vanished entry, a directory that cannot be
// opened or read) are passed over; a directory that fails part-way contributes what was read.
#include <functional>
#include <string>
#include <string_view>

namespace murmex::sessions {

struct WalkEntry {
  std::string_view path;  // the root joined with the names below it; valid during the call
  std::string_view name;  // the last element of path
  bool isDir = false;
  // For fstatat(dirFd, statName, ...): the open parent directory and the name in it, or
  // AT_FDCWD and the whole path for the root.
  int dirFd = -1;
  const char* statName = nullptr;
};

enum class WalkAction { Continue, SkipDir };

// Visits the root and everything below it. Returning SkipDir for a directory leaves out
// everything below it (for other entries it means nothing).
void walkTree(const std::string& root, const std::function<WalkAction(const WalkEntry&)>& visit);

}  // namespace murmex::sessions
