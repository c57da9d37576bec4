#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/time/timestamp.hpp>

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
  static constexpr auto keys = std::tuple(optional_defaulted_key("message_id", &ForwardOrigin::message_id),
                                          required_key("author_id", &ForwardOrigin::author_id),
                                          required_key("author_name", &ForwardOrigin::author_name),
                                          optional_defaulted_key("created_at", &ForwardOrigin::created_at));
};

// The array form counts a left-out leading message id: an array that ends before the author
// is short of value 1, the empty array included. The object form is the shared one.
template <>
struct JsonRead<ForwardOrigin> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, ForwardOrigin& out) {
    using Record = JsonRecord<ForwardOrigin>;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record::keys)>>;
    auto kind = source.open(Record::expecting);
    if (!kind) return unexpected(std::move(kind).error());
    if (*kind == JsonKind::object) return json_detail::read_object_form(source, out, std::make_index_sequence<count>{});

    auto short_of = [&](std::size_t position) -> Result<void, JsonError> {
      return unexpected(
          source.error(invalid_length_message(position, json_array_form_expecting(Record::expecting, count))));
    };
    // Reads the next value into `member`; false when the array has ended instead.
    auto next = [&](auto& member) -> Result<bool, JsonError> {
      auto more = source.next_element();
      if (!more || !*more) return more;
      if (auto value = read_json(source, member); !value) return unexpected(std::move(value).error());
      return true;
    };
    auto id = next(out.message_id);
    if (!id) return unexpected(std::move(id).error());
    if (!*id) return short_of(1);
    auto author = next(out.author_id);
    if (!author) return unexpected(std::move(author).error());
    if (!*author) return short_of(1);
    auto name = next(out.author_name);
    if (!name) return unexpected(std::move(name).error());
    if (!*name) return short_of(2);
    auto time = next(out.created_at);
    if (!time) return unexpected(std::move(time).error());
    if (!*time) return {};
    auto more = source.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (*more) return unexpected(source.surplus_error(count));
    return {};
  }
};

}  // namespace quelt::core
