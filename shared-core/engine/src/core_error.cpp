#include <quelt/engine/core_error.hpp>

#include <string_view>

namespace quelt::core {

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
