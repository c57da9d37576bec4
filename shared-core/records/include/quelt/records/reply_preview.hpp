/*
 * Gives the quoted-message part of a message or draft its data and its JSON key table, which the
 * generic reader walks to fill the members.
 */
#pragma once

#include <quelt/json/json_read.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace quelt::core {

// The quoted message a reply points to.
struct ReplyPreview {
  std::string message_id;
  std::optional<std::string> author_id;
  std::string excerpt;
  bool deleted = false;

  bool operator==(const ReplyPreview&) const = default;
};

template <>
struct JsonRecord<ReplyPreview> {
  static constexpr std::string_view expecting = "struct ReplyPreview";
  // Only the message id must be present: `{"message_id":"m1"}` leaves the author empty, the
  // excerpt empty and `deleted` false.
  static constexpr auto keys =
      std::tuple(required_key("message_id", &ReplyPreview::message_id),
                 optional_defaulted_key("author_id", &ReplyPreview::author_id),
                 defaulted_key("excerpt", &ReplyPreview::excerpt), defaulted_key("deleted", &ReplyPreview::deleted));
};

}  // namespace quelt::core
