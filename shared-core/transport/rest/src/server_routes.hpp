#pragma once

// The server's REST routes and request bodies as HttpTransport sends them.

#include <quelt/engine/new_message_request.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quelt::core {

// "/dms/<channel>" for an empty workspace id, else "/workspaces/<workspace>/channels/<channel>".
// Each id is one path segment: everything but the unreserved characters is percent-encoded, so
// no id can change which endpoint receives the token; an id of "." or ".." is encoded whole, so
// that it is no dot segment either.
std::string channel_route(std::string_view workspace_id, std::string_view channel_id);

// The compact JSON object of the six keys in byte order of their names.
std::string send_message_body(const NewMessageRequest& request);

// {"last_read_seq":<n>}
std::string read_marker_body(std::int64_t last_read_seq);

}  // namespace quelt::core
