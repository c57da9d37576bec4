#pragma once

#include <optional>
#include <string>

#include "quelt/core/timestamp.hpp"

namespace quelt::core {

// Where a forwarded message came from: the first author and time of a forward chain, and the
// message forwarded last.
struct ForwardOrigin {
  std::optional<std::string> message_id;
  std::string author_id;
  std::string author_name;
  std::optional<Timestamp> created_at;

  bool operator==(const ForwardOrigin&) const = default;
};

}  // namespace quelt::core
