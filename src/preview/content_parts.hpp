#pragma once
// Text of a message content made of typed parts, as Claude Code and Pi write it.
#include <optional>
#include <string>

#include "json/record.hpp"

namespace murmex::preview {

enum class ImageParts { Skip, AsPlaceholder };

// A string gives itself, trimmed. An array gives the texts of its object elements whose "type"
// is "text" (non-empty string "text" only) and, with AsPlaceholder, "[image]" for each element
// whose "type" is "image"; they are joined by line feeds and the whole is trimmed.
// Anything else gives "".
std::string typedPartsText(std::optional<json::Element> content, ImageParts images);

}  // namespace murmex::preview
