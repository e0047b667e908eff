#pragma once
// Finding the Codex log that carries a session id.
#include <string>
#include <string_view>

#include "error.hpp"

namespace murmex::sessions {

// The newest log under the Codex sessions tree (by the time of the entry itself, a link's own
// time) that carries the trimmed id; on equal times the first in walk order.
// Errors: "missing codex session id", "no codex sessions directory found",
// "no codex session found for id <id>".
Result<std::string> findCodexLogBySessionID(std::string_view id);

// True when a record of the file has the string `id` at "id" or at "payload"."id".
bool hasSessionID(const std::string& path, std::string_view id);

}  // namespace murmex::sessions
