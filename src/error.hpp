#pragma once
// Errors are values: every operation that can fail returns Result<T>, and the first failure
// travels up to main, which prints it as the error line.
#include <expected>
#include <string>
#include <utility>

namespace murmex {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace murmex

#include <cerrno>
#include <cstring>
#include <string_view>

namespace murmex {

// The platform's message for a failed file operation, e.g. "open /x: permission denied".
inline Error systemError(std::string_view op, std::string_view path, int err = errno) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return Error{std::string(op) + " " + std::string(path) + ": " + text};
}

}  // namespace murmex
