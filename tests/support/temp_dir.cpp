/*
 * Creates a unique scratch directory for one test, writes and reads files inside it, and deletes
 * the whole tree when the object is destroyed. Before deleting, the destructor gives the owner
 * full permissions on the root and on every subdirectory it can reach, so that directories a test
 * made unreadable can still be removed.
 */
#include "temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace murmex::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X characters in place,
  // which is why the template is a mutable string rather than a literal.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/murmex-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Every filesystem call takes ec, so the destructor never throws. The first iteration error ends
  // the walk, and remove_all still runs afterwards.
  std::error_code ec;
  // Tests may leave unreadable directories behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinked directories are skipped because permissions() follows links and would change the
    // target instead of the entry in the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The iterator visits only entries below path_, so the root needs its own permission change.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view rel, std::string_view content) const {
  auto full = path_ / rel;
  std::filesystem::create_directories(full.parent_path());
  // trunc replaces any existing file, and binary mode writes the bytes without newline
  // translation.
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace murmex::testing
