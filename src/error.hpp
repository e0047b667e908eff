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
