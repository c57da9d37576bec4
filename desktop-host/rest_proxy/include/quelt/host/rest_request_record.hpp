#pragma once

// RestRequest and RestReply: the REST proxy's argument and result as the front end sends and
// reads them.
//
// RestRequest reads from an object with "method", "path", "headers" (required, missing ones
// reported in that order) and "body" (absent or null: no body), other keys ignored; or from an
// array of exactly those four, the body included. Headers are [name, value] pairs of strings.
// RestReply writes as {"status": n, "headers": [[name, value], ...], "body": base64}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <quelt/base/result.hpp>
#include <quelt/json/json_record.hpp>
#include <quelt/json/json_value.hpp>

namespace quelt::host {

struct RestRequest {
  std::string method;
  std::string path;  // relative to the server URL, query included
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // base64 text

  bool operator==(const RestRequest&) const = default;
};

struct RestReply {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as collect_reply_headers leaves them
  std::string body;                                          // base64 text

  bool operator==(const RestReply&) const = default;
};

}  // namespace quelt::host

// Written only; its keys say the written form.
template <>
struct quelt::core::JsonRecord<quelt::host::RestReply> {
  static constexpr std::string_view expecting = "struct RestReply";
  static constexpr auto keys =
      std::tuple(required_key("status", &host::RestReply::status), required_key("headers", &host::RestReply::headers),
                 required_key("body", &host::RestReply::body));
};

namespace quelt::host {

// The failure is the JSON reader's reason, e.g. "missing field `method`" or "invalid length 3,
// expected struct RestRequest with 4 elements".
core::Result<RestRequest, std::string> read_rest_request(const core::JsonValue& value);

void write_rest_reply(std::string& out, const RestReply& reply);

}  // namespace quelt::host
