/*
 * Turns a message content, a string or an array of typed parts, into one trimmed text, with image
 * parts either skipped or shown as an "[image]" placeholder.
 */
#include "preview/content_parts.hpp"

#include "text/whitespace.hpp"

namespace murmex::preview {

std::string typedPartsText(std::optional<json::Element> content, ImageParts images) {
  if (!content) return {};
  std::string_view str;
  if (content->get_string().get(str) == simdjson::SUCCESS) return std::string(text::trimSpace(str));
  simdjson::dom::array array;
  if (content->get_array().get(array) != simdjson::SUCCESS) return {};

  std::string joined;
  bool any = false;
  auto add = [&](std::string_view part) {
    // A line feed only between parts, never before the first.
    if (any) joined += '\n';
    joined += part;
    any = true;
  };
  for (json::Element element : array) {
    json::Object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) continue;
    json::Record part(object);
    if (part.is("type", "text")) {
      std::string_view partText = part.str("text");
      if (!partText.empty()) add(partText);
    } else if (images == ImageParts::AsPlaceholder && part.is("type", "image")) {
      add("[image]");
    }
  }
  // Trims in place: trimmed points into joined, so its offset is the leading whitespace length.
  // Example: " hi " gives start 1 and size 2; resize to 3 leaves " hi", then erasing 1 character
  // leaves "hi". The end is cut first, while start still counts from the original beginning.
  std::string_view trimmed = text::trimSpace(joined);
  size_t start = static_cast<size_t>(trimmed.data() - joined.data());
  joined.resize(start + trimmed.size());
  joined.erase(0, start);
  return joined;
}

}  // namespace murmex::preview
