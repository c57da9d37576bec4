#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>

#include <string>
#include <string_view>
#include <tuple>

namespace quelt::host {

// The server's reply to an attachment-link request: the path, after the server address,
// where the attachment's content is.
struct LinkResponse {
  std::string url;

  bool operator==(const LinkResponse&) const = default;
};

// Reads the whole body of the link reply.
core::Result<LinkResponse, core::JsonError> parse_link_response(std::string_view body);

}  // namespace quelt::host

template <>
struct quelt::core::JsonRecord<quelt::host::LinkResponse> {
  static constexpr std::string_view expecting = "struct LinkResponse";
  static constexpr auto keys = std::tuple(required_key("url", &quelt::host::LinkResponse::url));
};
