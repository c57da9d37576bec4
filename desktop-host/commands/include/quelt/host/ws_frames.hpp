#pragma once

// The client frames that the ws commands build: compact JSON with the keys in ascending byte
// order ("type" last), every value a JSON string written unchanged but for JSON's escaping.

#include <string>
#include <string_view>

namespace quelt::host {

// {"channel_id":…,"type":"typing"}
std::string typing_frame(std::string_view channel_id);
// {"body":…,"message_id":…,"type":"edit_message"}
std::string edit_message_frame(std::string_view message_id, std::string_view body);
// {"message_id":…,"type":"delete_message"}
std::string delete_message_frame(std::string_view message_id);

}  // namespace quelt::host
