#pragma once

// CoreError: the one error value of the core's store and transport operations and of the
// engine's own steps. Result<T> (quelt/base/result.hpp) carries it.

#include <string>
#include <utility>

#include <quelt/base/result.hpp>

namespace quelt::core {

class CoreError {
 public:
  // Declared in this order; text() puts the kind's prefix before the carried text.
  enum Kind { Storage, Transport, Decode };

  CoreError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  // A transport failure for the server's answer `status` (400 to 599). A 4xx other than 408
  // and 429 is a refusal: the same request is refused again.
  static CoreError of_status(int status, std::string message);

  Kind kind() const noexcept { return kind_; }
  // The carried text alone, as the store or transport described the failure.
  const std::string& message() const noexcept { return message_; }
  // The display form: "storage error: ", "transport error: " or "decode error: " and the text.
  std::string text() const;
  // Whether the server refused the request for good, so that repeating it does not help.
  bool refused() const noexcept { return refused_; }

  bool operator==(const CoreError&) const = default;

 private:
  Kind kind_;
  std::string message_;
  bool refused_ = false;
};

// Shorthand for the failing side of a Result<T>: `return fail(CoreError::Storage, text);`.
inline Unexpected<CoreError> fail(CoreError::Kind kind, std::string message) {
  return Unexpected<CoreError>(CoreError(kind, std::move(message)));
}

}  // namespace quelt::core
