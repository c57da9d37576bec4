#pragma once

// The client's own WebSocket frames that the engine sends: compact JSON, members in this order.

#include <string>
#include <string_view>

namespace quelt::host {

// {"type":"subscribe","channel_id":"<id>"}, the id escaped as a JSON text.
std::string subscribe_frame(std::string_view channel_id);
// {"type":"activity","watching":true|false}
std::string activity_frame(bool watching);

}  // namespace quelt::host
