#pragma once
// The configuration file: where it is, reading it leniently, and replacing it atomically.
#include <string>
#include <string_view>

#include "error.hpp"

namespace murmex::config {

struct Config {
  std::string BaseURL;   // base_url
  std::string APIToken;  // api_token
};

// The process-wide override of the configuration path (a command's --config, trimmed).
void setConfigPathOverride(std::string path);
const std::string& configPathOverride();

// The override, else $XDG_CONFIG_HOME/murmex/config.json, else $HOME/.config/murmex/config.json.
Result<std::string> configPath();

// A missing file gives an empty Config.
Result<Config> loadConfig();

// Parses the bytes of a configuration file (exposed for tests and fuzzing).
Result<Config> parseConfig(std::string_view bytes);

// The file's exact bytes for these values: pretty JSON, no final newline.
std::string serializeConfig(const Config& config);

// Replaces the whole file atomically (temporary file in the same directory, flushed, renamed).
Result<void> saveConfig(std::string_view baseURL, std::string_view apiToken);

}  // namespace murmex::config
