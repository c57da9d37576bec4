/*
 * Builds errors from response statuses and renders them with a prefix for their kind.
 */
#include <quelt/engine/core_error.hpp>

#include <string_view>

namespace quelt::core {

// 404 counts as refused, while 503 does not; 408 and 429 are left out because a timeout or rate
// limit may clear.
CoreError CoreError::of_status(int status, std::string message) {
  CoreError error(Transport, std::move(message));
  error.refused_ = status >= 400 && status <= 499 && status != 408 && status != 429;
  return error;
}

std::string CoreError::text() const {
  std::string_view prefix;
  switch (kind_) {
    case Storage: prefix = "storage error: "; break;
    case Transport: prefix = "transport error: "; break;
    case Decode: prefix = "decode error: "; break;
  }
  std::string out;
  out.reserve(prefix.size() + message_.size());
  out.append(prefix).append(message_);
  return out;
}

}  // namespace quelt::core
