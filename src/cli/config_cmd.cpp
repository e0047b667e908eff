/*
 * Implements the config command. It applies the trimmed --config override, resolves the path and
 * loads the configuration, then prints the path, a note if the file is missing, the base URL and
 * the masked API token. A missing file is reported rather than treated as an error, since loading
 * has already succeeded; any other stat failure returns an error.
 */
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "cli/commands.hpp"
#include "config/config.hpp"
#include "text/whitespace.hpp"

namespace murmex::cli {
namespace {

// Every character but the last four as "*"; four characters or fewer entirely as "*".
std::string maskToken(std::string_view token) {
  // A byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character, so the masking
  // counts characters rather than bytes. For "abcdefgh" there are 8 starts, keep = starts[4] = 4,
  // and the result is "****efgh".
  std::vector<size_t> starts;  // byte offset of each UTF-8 character
  for (size_t i = 0; i < token.size(); ++i)
    if ((static_cast<unsigned char>(token[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= 4) return std::string(starts.size(), '*');
  size_t keep = starts[starts.size() - 4];
  return std::string(starts.size() - 4, '*') + std::string(token.substr(keep));
}

}  // namespace

Result<void> run(const ConfigCmd& cmd) {
  // The override is set before configPath and loadConfig run, so both of them see it.
  config::setConfigPathOverride(std::string(text::trimSpace(cmd.ConfigPath)));
  auto path = config::configPath();
  if (!path) return std::unexpected(path.error());
  auto cfg = config::loadConfig();
  if (!cfg) return std::unexpected(cfg.error());
  struct stat st;
  bool missing = false;
  if (::stat(path->c_str(), &st) != 0) {
    // errno is read right after the failed stat, before anything else can change it.
    if (errno != ENOENT) return std::unexpected(systemError("stat", *path));
    missing = true;
  }
  std::string out = "Config path: " + *path + "\n";
  if (missing) out += "Config file: missing\n";
  out += cfg->BaseURL.empty() ? "Base URL: (not set)\n" : "Base URL: " + cfg->BaseURL + "\n";
  out += cfg->APIToken.empty() ? "API token: (not set)\n" : "API token: " + maskToken(cfg->APIToken) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return {};
}

}  // namespace murmex::cli
