#pragma once

#include <string>

namespace quelt::core {

// A conversation the client knows; an empty workspace id marks a direct conversation.
struct Channel {
  std::string id;
  std::string workspace_id;
  std::string name;
  std::string kind;

  bool operator==(const Channel&) const = default;
};

}  // namespace quelt::core
