/*
 * Locates, reads, parses and atomically rewrites the JSON configuration file. configPath resolves
 * the location from a process-wide override or the environment; loadConfig reads the whole file
 * and hands the bytes to parseConfig, treating a missing file as an empty Config. saveConfig
 * creates missing directories, follows a symbolic link to the real file, writes a temporary file
 * beside it with the old permissions, flushes it and renames it into place; a failure after the
 * temporary file exists removes it.
 */
#include "config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "text/path.hpp"
#include "text/whitespace.hpp"
#include "unique_fd.hpp"

namespace murmex::config {
namespace {

std::string& overrideSlot() {
  // Function-local static, so the override set by a command is seen by every later configPath call
  // in the process.
  static std::string path;
  return path;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

Result<std::string> readWholeFile(const std::string& path, bool& missing) {
  missing = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a missing file is flagged, so loadConfig can tell it apart from a permission or other
    // error.
    missing = errno == ENOENT;
    return std::unexpected(systemError("open", path));
  }
  std::string bytes;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // An interrupted read is retried; 0 marks the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(systemError("read", path));
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<size_t>(n));
  }
}

Result<void> assign(std::string& field, std::string_view key, const json::Element& value) {
  // A null member leaves the field as it was, so an earlier value of the same key survives.
  if (value.is_null()) return {};
  std::string_view s;
  if (value.get_string().get(s) != simdjson::SUCCESS)
    return fail("invalid value for " + std::string(key) + ": expected a string, found " +
                std::string(json::typeName(value)));
  field.assign(s);
  return {};
}

std::string parentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  // "config.json" gives ".", "/x" gives "/", and "/a/b" gives "/a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Result<void> makeDirs(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(systemError("mkdir", dir, ENOTDIR));
  }
  std::string parent = parentDir(dir);
  // Recursion stops at "/" or ".", whose parent is themselves.
  if (parent != dir) {
    if (auto made = makeDirs(parent); !made) return made;
  }
  // EEXIST is accepted in case the directory appeared after the stat.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(systemError("mkdir", dir));
  return {};
}

// The file that a save replaces: the path itself, or the final target when it is a symbolic
// link (the link stays a link).
std::string replacementTarget(std::string path) {
  // Follows at most 40 links; past that the last path reached is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return path;
    std::string target(buf, static_cast<size_t>(n));
    // A relative link target is resolved against the link's own directory: a link at
    // /h/.config/murmex/config.json to "../d/c.json" gives /h/.config/murmex/../d/c.json.
    path = target[0] == '/' ? target : parentDir(path) + "/" + target;
  }
  return path;
}

Result<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(systemError("write", path));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

void setConfigPathOverride(std::string path) { overrideSlot() = std::move(path); }
const std::string& configPathOverride() { return overrideSlot(); }

Result<std::string> configPath() {
  if (!configPathOverride().empty()) return configPathOverride();
  std::string dir = env("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    // A relative $XDG_CONFIG_HOME is an error rather than a reason to fall back to $HOME.
    if (dir[0] != '/') return fail("path in $XDG_CONFIG_HOME is relative");
  } else {
    std::string home = env("HOME");
    if (home.empty()) return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
    dir = home + "/.config";
  }
  return text::joinPath(text::joinPath(dir, "murmex"), "config.json");
}

Result<Config> parseConfig(std::string_view bytes) {
  json::Parser parser;
  auto root = json::parseDocument(parser, bytes);
  if (!root) return std::unexpected(root.error());
  Config config;
  // A document holding just null reads as an empty Config.
  if (root->is_null()) return config;
  json::Object object;
  if (root->get_object().get(object) != simdjson::SUCCESS)
    return fail("invalid configuration: expected a JSON object, found " + std::string(json::typeName(*root)));
  // Keys match exactly or regardless of letter case; a later member overrides an earlier one.
  for (auto field : object) {
    // Default-constructed as success, so members with other keys are ignored; "BASE_URL" matches
    // base_url.
    Result<void> ok;
    if (text::equalFoldASCII(field.key, "base_url")) ok = assign(config.BaseURL, "base_url", field.value);
    else if (text::equalFoldASCII(field.key, "api_token")) ok = assign(config.APIToken, "api_token", field.value);
    if (!ok) return std::unexpected(ok.error());
  }
  return config;
}

Result<Config> loadConfig() {
  auto path = configPath();
  if (!path) return std::unexpected(path.error());
  bool missing = false;
  auto bytes = readWholeFile(*path, missing);
  if (!bytes) {
    // A missing file is not an error: callers see empty fields.
    if (missing) return Config{};
    return std::unexpected(bytes.error());
  }
  return parseConfig(*bytes);
}

std::string serializeConfig(const Config& config) {
  return json::prettyObject({{"base_url", config.BaseURL}, {"api_token", config.APIToken}});
}

Result<void> saveConfig(std::string_view baseURL, std::string_view apiToken) {
  auto path = configPath();
  if (!path) return std::unexpected(path.error());
  if (auto made = makeDirs(parentDir(*path)); !made) return made;

  // Write a temporary file beside the target and rename it over the target, so a failed or
  // interrupted save never leaves a half-written file (and the stored token) behind.
  std::string target = replacementTarget(*path);
  mode_t mode = 0600;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::unexpected(systemError("open", *path, EISDIR));
    // An existing file keeps its permission bits; a new one gets 0600.
    mode = st.st_mode & 07777;
  }
  // Created in the target's own directory so the final rename stays within one filesystem.
  std::string tmp = parentDir(target) + "/.config.json.tmp-XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));  // created 0600: never readable by others
  if (fd.get() < 0) return std::unexpected(systemError("open", *path));

  auto discard = [&](Error e) -> Result<void> {
    // Closes the descriptor before removing the temporary file.
    fd.reset();
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(e));
  };
  std::string bytes = serializeConfig(Config{std::string(baseURL), std::string(apiToken)});
  if (auto written = writeAll(fd.get(), bytes, *path); !written) return discard(written.error());
  // mkostemp creates the file as 0600, so chmod is needed only for a different mode.
  if (mode != 0600 && ::fchmod(fd.get(), mode) != 0) return discard(systemError("chmod", *path));
  // Flushed to disk before the rename, so the renamed file's bytes are already stored when it
  // takes the target's place.
  if (::fsync(fd.get()) != 0) return discard(systemError("write", *path));
  if (fd.close() != 0) return discard(systemError("write", *path));
  // Errors name the configured path, not the temporary file or the link target.
  if (::rename(tmp.c_str(), target.c_str()) != 0) return discard(systemError("rename", *path));
  return {};
}

}  // namespace murmex::config
