/*
 * Walks a directory tree depth-first through directory descriptors. Walker keeps one path string,
 * appending each entry's name and cutting it back afterwards, so every WalkEntry's views point
 * into it and hold only during the visit call. Child directories are opened with openat relative
 * to the parent's descriptor, using O_NOFOLLOW so that links are never descended. Each directory
 * is listed in full and sorted before any of its entries is visited.
 */
#include "sessions/walk.hpp"
#include "unique_fd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace murmex::sessions {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Listed {
  std::string name;
  unsigned char type;
};

// Opens the directory `name` below `parentFd` without following a link.
DirHandle openDirectory(int parentFd, const char* name) {
  UniqueFd fd(openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return nullptr;
  DirHandle dir(fdopendir(fd.get()));
  // On success fdopendir owns the descriptor, so `fd` gives it up to keep it from being closed
  // twice. On failure `fd` still holds it.
  if (dir) fd.release();
  return dir;
}

// Every entry but "." and "..", sorted by name; on a read error, those read before it.
std::vector<Listed> listDirectory(DIR* dir) {
  std::vector<Listed> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    // A null entry ends the loop whether it marks the end or a read error, so the entries read so
    // far are kept.
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
  // Comparing std::string gives byte-wise name order, whatever order readdir returned.
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return entries;
}

class Walker {
 public:
  explicit Walker(const std::function<WalkAction(const WalkEntry&)>& visit) : visit_(visit) {}

  void walkRoot(const std::string& root) {
    struct stat st {};
    // The root is examined without following links: a link root is visited as a non-directory and
    // not descended, and a root that cannot be examined produces no visit at all.
    if (fstatat(AT_FDCWD, root.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    const bool isDir = S_ISDIR(st.st_mode);
    path_ = root;
    const WalkEntry entry{path_, lastElement(path_), isDir, AT_FDCWD, root.c_str()};
    if (visit_(entry) == WalkAction::SkipDir || !isDir) return;
    if (DirHandle dir = openDirectory(AT_FDCWD, root.c_str())) walkContents(dir.get());
  }

 private:
  static std::string_view lastElement(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    // For example, "a/b/" gives "b", "/" gives "/", and "x" gives "x".
    return (slash == std::string_view::npos || path.size() == 1) ? path : path.substr(slash + 1);
  }

  static bool isDirectory(int dirFd, const Listed& entry, bool& known) {
    known = true;
    // A filled-in d_type is used as it is, and DT_LNK is not DT_DIR, so links count as
    // non-directories. Only DT_UNKNOWN costs an fstatat call.
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st {};
    if (fstatat(dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      known = false;  // vanished since it was listed
      return false;
    }
    return S_ISDIR(st.st_mode);
  }

  void walkContents(DIR* dir) {
    const int fd = dirfd(dir);
    const std::vector<Listed> entries = listDirectory(dir);
    const size_t base = path_.size();
    // A root such as "/" already ends in a slash, so its children become "/x" rather than "//x".
    const bool needSlash = path_.empty() || path_.back() != '/';
    for (const Listed& listed : entries) {
      bool known = false;
      const bool isDir = isDirectory(fd, listed, known);
      if (!known) continue;
      // This strips the previous sibling's name before the current one is appended.
      path_.resize(base);
      if (needSlash) path_.push_back('/');
      path_ += listed.name;
      const std::string_view path = path_;
      const WalkEntry entry{path, path.substr(path.size() - listed.name.size()), isDir, fd,
                            listed.name.c_str()};
      if (visit_(entry) == WalkAction::SkipDir || !isDir) continue;
      // A directory that cannot be opened has already been visited; its contents are simply left
      // out.
      if (DirHandle child = openDirectory(fd, listed.name.c_str())) walkContents(child.get());
    }
    // This restores the parent's path for the caller's loop.
    path_.resize(base);
  }

  // This is a reference, so the function passed to walkTree must outlive the Walker, which lives
  // only inside that call.
  const std::function<WalkAction(const WalkEntry&)>& visit_;
  std::string path_;
};

}  // namespace

void walkTree(const std::string& root, const std::function<WalkAction(const WalkEntry&)>& visit) {
  Walker(visit).walkRoot(root);
}

}  // namespace murmex::sessions
