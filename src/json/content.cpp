/*
 * Extracts the plain text of a message's JSON content value, which may be a string, an object with
 * a "text" member, or an array of such objects.
 */
#include "json/content.hpp"

#include "text/whitespace.hpp"

namespace murmex::json {

std::string textFromContent(std::optional<Element> content) {
  if (!content) return {};
  std::string_view s;
  if (content->get_string().get(s) == simdjson::SUCCESS) return std::string(text::trimSpace(s));
  Object object;
  if (content->get_object().get(object) == simdjson::SUCCESS)
    return std::string(text::trimSpace(Record(object).str("text")));
  simdjson::dom::array array;
  if (content->get_array().get(array) != simdjson::SUCCESS) return {};
  // Pieces are joined untrimmed and only the whole is trimmed: parts "a " and " b" give "a \n b".
  std::string joined;
  bool any = false;
  for (Element part : array) {
    // Elements that are not objects are skipped.
    if (part.get_object().get(object) != simdjson::SUCCESS) continue;
    std::string_view piece = Record(object).str("text");
    if (piece.empty()) continue;
    if (any) joined.push_back('\n');
    joined.append(piece);
    any = true;
  }
  return std::string(text::trimSpace(joined));
}

}  // namespace murmex::json
