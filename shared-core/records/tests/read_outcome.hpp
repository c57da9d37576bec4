#pragma once

// Test helpers: what a reading gave, as one comparable text, and a record's written form.

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_writer.hpp>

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

// The record as one written JSON document.
template <typename T>
std::string written_json(const T& record) {
  std::string out;
  write_json(out, record);
  return out;
}

}  // namespace quelt::core::testing
