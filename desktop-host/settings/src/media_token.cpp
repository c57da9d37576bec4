/*
 * Copies the token out and moves a new one in under the same mutex, so a reader gets the whole old
 * token or the whole new one.
 */
#include <quelt/host/media_token.hpp>

namespace quelt::host {

std::optional<std::string> MediaToken::get() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void MediaToken::set(std::optional<std::string> token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

}  // namespace quelt::host
