#pragma once
#include <optional>
#include <string>

#include "json/record.hpp"

namespace murmex::json {

// The text of a message's content value: a string trimmed; an object's string "text" trimmed;
// for an array, the non-empty string "text" members of its object elements joined by "\n",
// then trimmed; anything else (or nothing) gives "".
std::string textFromContent(std::optional<Element> content);

}  // namespace murmex::json
