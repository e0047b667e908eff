#pragma once
// Choosing a log in the outside program fzf. fzf opens the terminal by itself; it gets one
// line per log on its standard input and prints the accepted line, whose hidden first field
// is the log's position in the list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/log_file.hpp"

namespace murmex::pickers {

// The chosen log's Path, or nothing when no log was chosen for any reason (fzf missing, failed,
// cancelled, or printed something that names no position in the list).
std::optional<std::string> pickWithFzf(const std::vector<sessions::LogFile>& logs);

// ---- pieces, exposed for tests --------------------------------------------------------------

// "0000<TAB>2025-03-07T09:05:41+01:00<TAB>name<TAB>dir" per log, joined by "\n", no final
// newline. Control characters in the name and directory are replaced, so a log can never forge
// a line (a tab or line feed) that selects another log.
std::string fzfInput(const std::vector<sessions::LogFile>& logs);

// The position named by fzf's output: the trimmed text up to its first tab, as a decimal
// integer within [0, count).
std::optional<size_t> parseFzfSelection(std::string_view output, size_t count);

// RFC 3339 with whole seconds in the local zone ("Z" for UTC).
std::string rfc3339Local(std::chrono::system_clock::time_point t);

// The executable's path found on $PATH, or nothing.
std::optional<std::string> findOnPath(std::string_view name);

}  // namespace murmex::pickers
