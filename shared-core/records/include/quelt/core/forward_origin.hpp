#pragma once

#include <quelt/core/json_error.hpp>
#include <quelt/core/json_read.hpp>
#include <quelt/core/result.hpp>
#include <quelt/core/timestamp.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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

template <>
struct JsonRecord<ForwardOrigin> {
  static constexpr std::string_view expecting = "struct ForwardOrigin";
  static constexpr auto keys = std::tuple(
      optional_defaulted_key("message_id", &ForwardOrigin::message_id),
      required_key("author_id", &ForwardOrigin::author_id), required_key("author_name", &ForwardOrigin::author_name),
      optional_defaulted_key("created_at", &ForwardOrigin::created_at));
};

// The array form names, for an array that ends before the author, the author's position:
// an empty array is short of value 1, like a one-value array, since the leading message id may
// be left out. The object form is the shared one.
template <>
struct JsonRead<ForwardOrigin> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, ForwardOrigin& out) {
    constexpr auto& record = JsonRecord<ForwardOrigin>::keys;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(record)>>;
    auto kind = source.open(JsonRecord<ForwardOrigin>::expecting);
    if (!kind) return unexpected(std::move(kind).error());
    if (*kind == JsonKind::object) return json_detail::read_object_form(source, out, std::make_index_sequence<count>{});

    std::size_t given = 0;
    auto short_of = [&](std::size_t position) {
      return unexpected(source.error(
          invalid_length_message(position, json_array_form_expecting(JsonRecord<ForwardOrigin>::expecting, count))));
    };
    auto next = [&]() -> Result<bool, JsonError> {
      auto more = source.next_element();
      if (more && *more) ++given;
      return more;
    };
    auto more = next();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return short_of(1);
    if (auto read = read_json(source, out.message_id); !read) return read;
    for (std::string* text : {&out.author_id, &out.author_name}) {
      more = next();
      if (!more) return unexpected(std::move(more).error());
      if (!*more) return short_of(given);
      if (auto read = read_json(source, *text); !read) return read;
    }
    more = next();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    if (auto read = read_json(source, out.created_at); !read) return read;
    more = source.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (*more) return unexpected(source.surplus_error(count));
    return {};
  }
};

// Appends the record as a compact JSON object with all four keys; `created_at` in the "Z" form.
void serialize_forward_origin(std::string& out, const ForwardOrigin& origin);
// The text of the store's forwarded_from column.
std::string forward_origin_to_json(const ForwardOrigin& origin);
// Reads the store's forwarded_from column: one whole document holding the record.
Result<ForwardOrigin, JsonError> parse_forward_origin_column(std::string_view text);
// The store's lenient reading of the column: NULL (none) and text that does not read give none.
std::optional<ForwardOrigin> forward_origin_column_or_none(std::optional<std::string_view> text);

}  // namespace quelt::core
