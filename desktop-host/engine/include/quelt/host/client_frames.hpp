#pragma once

// The client's own WebSocket frames: compact JSON, members in the order given, every text
// written unchanged but for JSON's escaping. The engine sends the first two; the ws commands
// build the others, whose keys stand in ascending byte order ("type" last).

#include <string>
#include <string_view>

namespace quelt::host {

// {"type":"subscribe","channel_id":…}
std::string subscribe_frame(std::string_view channel_id);
// {"type":"activity","watching":true|false}
std::string activity_frame(bool watching);

// {"channel_id":…,"type":"typing"}
std::string typing_frame(std::string_view channel_id);
// {"body":…,"message_id":…,"type":"edit_message"}
std::string edit_message_frame(std::string_view message_id, std::string_view body);
// {"message_id":…,"type":"delete_message"}
std::string delete_message_frame(std::string_view message_id);

}  // namespace quelt::host
