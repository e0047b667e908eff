#pragma once
#include <functional>
#include <string>

namespace murmex::preview {

// Path of a session log in, preview text out; never fails, empty means nothing to show.
using PreviewFn = std::function<std::string(const std::string& path)>;

}  // namespace murmex::preview
