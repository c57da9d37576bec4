#pragma once

#include <quelt/json/json_value.hpp>

#include <string>
#include <string_view>

namespace quelt::host {

// A top-level member of the frame when it is a JSON string; nullptr else.
inline const std::string* frame_text(const core::JsonValue& frame, std::string_view key) {
  const core::JsonValue* value = frame.find(key);
  return value ? value->as_string() : nullptr;
}

}  // namespace quelt::host
