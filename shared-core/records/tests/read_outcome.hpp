#pragma once

// Test helper: what a reading gave, as one comparable text.

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>

#include <string>

namespace quelt::core::testing {

// "" for a success, else the error's text form (message and, when known, position).
template <typename T>
std::string error_text(const Result<T, JsonError>& result) {
  return result ? std::string() : result.error().text();
}

// "" for a success, else the error's message alone.
template <typename T>
std::string error_message(const Result<T, JsonError>& result) {
  return result ? std::string() : result.error().message;
}

}  // namespace quelt::core::testing
