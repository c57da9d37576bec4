#pragma once

// Record reading: a record described by its JsonRecord keys (json_record.hpp) is read from
// JSON text, from bytes or from a buffered JsonContent, in the object form or the array form,
// straight into the record (no JsonValue in between).
//
//   Result<Note, JsonError> note = read_json_text<Note>(text);            // or read_json_bytes
//   Result<std::vector<Note>, JsonError> notes = read_json_text<std::vector<Note>>(text);
//   Result<Note, JsonError> framed = read_json_from_content<Note>(content);  // no position
//
// Readers of other types: specialise JsonRead<T> with
//   template <typename Source> static Result<void, JsonError> read(Source& source, T& out);

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_record.hpp>
#include <quelt/json/json_source.hpp>
#include <quelt/time/timestamp.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelt::core {

template <typename T>
struct JsonRead;

// Reads the value at the source's position into `out`.
template <typename T, typename Source>
Result<void, JsonError> read_json(Source& source, T& out) {
  return JsonRead<T>::read(source, out);
}

// Reads one whole document as `input` says: white space, the value, white space, nothing else.
template <typename T>
Result<T, JsonError> read_json_document(std::string_view text, JsonInput input) {
  JsonTextSource source(text, input);
  T value{};
  if (auto read = read_json(source, value); !read) return unexpected(std::move(read).error());
  if (auto end = source.finish(); !end) return unexpected(std::move(end).error());
  return value;
}

// A text document.
template <typename T>
Result<T, JsonError> read_json_text(std::string_view text) {
  return read_json_document<T>(text, JsonInput::text);
}

// A server reply body: its kept texts and keys must be valid UTF-8.
template <typename T>
Result<T, JsonError> read_json_bytes(std::string_view bytes) {
  return read_json_document<T>(bytes, JsonInput::bytes);
}

// Reads a buffered value, which it consumes; errors carry no position.
template <typename T>
Result<T, JsonError> read_json_from_content(JsonContent& content) {
  JsonContentSource source(content);
  T value{};
  if (auto read = read_json(source, value); !read) return unexpected(std::move(read).error());
  return value;
}

// The array-form expecting text: "struct X with 4 elements" / "... with 1 element".
std::string json_array_form_expecting(std::string_view expecting, std::size_t keys);

// --- value readers -----------------------------------------------------------------------

template <>
struct JsonRead<std::string> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, std::string& out) {
    return source.read_string(out, "a string");
  }
};

template <>
struct JsonRead<bool> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, bool& out) {
    auto flag = source.read_bool("a boolean");
    if (!flag) return unexpected(std::move(flag).error());
    out = *flag;
    return {};
  }
};

// The short name of an integer type in error messages: i64, u8, ...
template <typename T>
constexpr std::string_view json_integer_expecting() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

// Integers: a number without fraction or exponent whose value fits the type. A float
// (5.0, 1e2, -0 and integers beyond 64 bits) is the invalid-type error, an integer outside
// the type's range the invalid-value error.
template <typename T>
requires(std::integral<T> && !std::same_as<T, bool>) struct JsonRead<T> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, T& out) {
    constexpr std::string_view expecting = json_integer_expecting<T>();
    auto number = source.read_number(expecting);
    if (!number) return unexpected(std::move(number).error());
    switch (number->kind) {
      case JsonNumber::Kind::unsigned_integer:
        if (number->unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          out = static_cast<T>(number->unsigned_value);
          return {};
        }
        return unexpected(
            source.error(invalid_value_message(JsonFound::unsigned_integer(number->unsigned_value), expecting)));
      case JsonNumber::Kind::signed_integer:
        if constexpr (std::is_signed_v<T>) {
          if (number->signed_value >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
            out = static_cast<T>(number->signed_value);
            return {};
          }
        }
        return unexpected(
            source.error(invalid_value_message(JsonFound::signed_integer(number->signed_value), expecting)));
      case JsonNumber::Kind::floating: break;
    }
    return unexpected(source.error(invalid_type_message(JsonFound::floating(number->float_value), expecting)));
  }
};

template <typename T>
struct JsonRead<std::optional<T>> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, std::optional<T>& out) {
    auto null = source.read_null();
    if (!null) return unexpected(std::move(null).error());
    if (*null) {
      out.reset();
      return {};
    }
    // Read in place: a failed read fails the whole document, so nothing sees a half-read value.
    return read_json(source, out.emplace());
  }
};

template <typename T>
struct JsonRead<std::vector<T>> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, std::vector<T>& out) {
    if (auto opened = source.open_array("a sequence"); !opened) return opened;
    out.clear();
    for (;;) {
      auto more = source.next_element();
      if (!more) return unexpected(std::move(more).error());
      if (!*more) return {};
      if (auto read = read_json(source, out.emplace_back()); !read) return read;
    }
  }
};

template <>
struct JsonRead<Timestamp> {
  static constexpr std::string_view expecting = "an RFC 3339 formatted date and time string";
  template <typename Source>
  static Result<void, JsonError> read(Source& source, Timestamp& out) {
    auto text = source.read_string_view(expecting);
    if (!text) return unexpected(std::move(text).error());
    auto time = parse_timestamp(*text);
    if (!time) return unexpected(source.error(timestamp_error_text(time.error())));
    out = *time;
    return {};
  }
};

// A choice among fixed names, written as a JSON text; another text is the unknown-variant
// error naming the accepted ones in order.
template <JsonNamedType T>
struct JsonRead<T> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, T& out) {
    constexpr auto& names = JsonNames<T>::names;
    auto text = source.read_string_view("variant identifier");
    if (!text) return unexpected(std::move(text).error());
    const std::optional<T> value = json_named_value<T>(*text);
    if (!value) return unexpected(source.error(unknown_variant_message(*text, names)));
    out = *value;
    return {};
  }
};

// --- records -----------------------------------------------------------------------------

namespace json_detail {

template <typename Record, typename Source, typename Key>
Result<void, JsonError> read_member(Source& source, Record& record, const Key& key) {
  return read_json(source, record.*key.member);
}

// The record's key names in declaration order.
template <typename Record, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> key_names(std::index_sequence<I...>) {
  return {std::get<I>(JsonRecord<Record>::keys).name...};
}

template <std::size_t N>
constexpr bool names_distinct(const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}

// Whether `name` is the record's key I. The key's length is a constant here, so the bytes
// are compared inline rather than by a call.
template <typename Record, std::size_t I>
bool is_key(std::string_view name) {
  constexpr std::string_view wanted = std::get<I>(JsonRecord<Record>::keys).name;
  return name.size() == wanted.size() && std::memcmp(name.data(), wanted.data(), wanted.size()) == 0;
}

// The index of the key called `name`, or the key count when the record has none. Members
// mostly come in the declared order, so the key after the one read last is tried first.
template <typename Record, std::size_t... I>
std::size_t find_key(std::string_view name, std::size_t expected, std::index_sequence<I...>) {
  if (((expected == I && is_key<Record, I>(name)) || ...)) return expected;
  std::size_t found = sizeof...(I);
  ((is_key<Record, I>(name) && (found = I, true)) || ...);
  return found;
}

// Reads the member into the key at `index` (at least I), unless it was seen already. Each
// step returns its reading's result as it is: no result is moved on the way out.
template <std::size_t I, typename Record, typename Source>
Result<void, JsonError> read_indexed_member(Source& source, Record& record, std::size_t index, std::uint64_t& seen) {
  constexpr auto& keys = JsonRecord<Record>::keys;
  if constexpr (I + 1 < json_key_count<Record>) {
    if (index != I) return read_indexed_member<I + 1>(source, record, index, seen);
  }
  constexpr auto& key = std::get<I>(keys);
  constexpr std::uint64_t bit = std::uint64_t{1} << I;
  if ((seen & bit) != 0) return unexpected(source.error(duplicate_field_message(key.name)));
  seen |= bit;
  return read_member(source, record, key);
}

template <typename Record, typename Source, std::size_t... I>
Result<void, JsonError> read_object_form(Source& source, Record& record, std::index_sequence<I...> indices) {
  constexpr auto& keys = JsonRecord<Record>::keys;
  constexpr std::size_t count = sizeof...(I);
  static constexpr std::array<std::string_view, count> names = key_names<Record>(indices);
  static_assert(names_distinct(names), "a record names each key once");
  std::uint64_t seen = 0;
  std::size_t expected = 0;
  for (;;) {
    auto key = source.next_key();
    if (!key) return unexpected(std::move(key).error());
    if (!*key) break;
    const std::size_t index = find_key<Record>(**key, expected, indices);
    if (index == count) {
      if (auto skipped = source.skip_value(); !skipped) return skipped;
      continue;
    }
    if (auto read = read_indexed_member<0>(source, record, index, seen); !read) return read;
    expected = index + 1;
  }
  std::string_view missing;
  auto check = [&](const auto& key, std::size_t index) {
    if (key.key_class != JsonKeyClass::required || (seen & (std::uint64_t{1} << index)) != 0) return false;
    missing = key.name;
    return true;
  };
  if ((check(std::get<I>(keys), I) || ...)) return unexpected(source.error(missing_field_message(missing)));
  return {};
}

template <typename Record, typename Source, std::size_t... I>
Result<void, JsonError> read_array_form(Source& source, Record& record, std::index_sequence<I...>) {
  constexpr auto& keys = JsonRecord<Record>::keys;
  constexpr std::size_t count = sizeof...(I);
  std::size_t given = 0;
  bool ended = false;
  Result<void, JsonError> outcome;
  auto read_next = [&](const auto& key) {
    if (!ended) {
      auto more = source.next_element();
      if (!more) {
        outcome = unexpected(std::move(more).error());
        return false;
      }
      ended = !*more;
    }
    if (ended) {
      const bool may_be_left_out =
          key.key_class == JsonKeyClass::defaulted || key.key_class == JsonKeyClass::optional_defaulted;
      if (may_be_left_out) return true;
      outcome = unexpected(
          source.error(invalid_length_message(given, json_array_form_expecting(JsonRecord<Record>::expecting, count))));
      return false;
    }
    outcome = read_member(source, record, key);
    ++given;
    return outcome.has_value();
  };
  if (!(read_next(std::get<I>(keys)) && ...)) return outcome;
  if (ended) return {};
  auto more = source.next_element();
  if (!more) return unexpected(std::move(more).error());
  if (*more) return unexpected(source.surplus_error(count));
  return {};
}

}  // namespace json_detail

// Reads a record in the object form or the array form; any other value is the invalid-type
// error with the record's expecting text.
template <JsonRecordType Record>
struct JsonRead<Record> {
  template <typename Source>
  static Result<void, JsonError> read(Source& source, Record& out) {
    constexpr std::size_t count = json_key_count<Record>;
    static_assert(count <= 64, "a record has at most 64 keys");
    auto kind = source.open(JsonRecord<Record>::expecting);
    if (!kind) return unexpected(std::move(kind).error());
    if (*kind == JsonKind::object) return json_detail::read_object_form(source, out, std::make_index_sequence<count>{});
    return json_detail::read_array_form(source, out, std::make_index_sequence<count>{});
  }
};

}  // namespace quelt::core
