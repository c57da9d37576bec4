#pragma once

// A record's one description: its keys in order, each naming a member and how it reads when
// absent. The reader (json_read.hpp) and the writer (json_writer.hpp) both follow it, so a
// record's JSON form is declared once. tests/json_example_test.cpp shows a whole record.
//
//   template <>
//   struct JsonRecord<Note> {
//     static constexpr std::string_view expecting = "struct Note";  // the reader's error texts
//     static constexpr auto keys = std::tuple(required_key("id", &Note::id),
//                                             optional_key("author", &Note::author), ...);
//   };
//
// A choice among fixed names (an enum whose values are 0, 1, ...) specialises JsonNames<T>
// with `static constexpr std::array<std::string_view, N> names`; it is read and written as
// the name's JSON text, and other readers of the names (a stored column) look them up here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace quelt::core {

template <typename T>
struct JsonRecord;
template <typename T>
struct JsonNames;

// How a record's key reads when it is absent (object form) or left off the end (array form).
// The writer writes every key, none as null.
enum class JsonKeyClass : std::uint8_t {
  required,            // must be present
  optional,            // std::optional: absent reads as none; not left off the array form
  defaulted,           // absent reads as the member's empty value; null is read by the type
  optional_defaulted,  // std::optional: absent or null is none; may be left off the array form
};

template <typename Record, typename T>
struct JsonKey {
  std::string_view name;
  T Record::*member;
  JsonKeyClass key_class;
};

template <typename T>
inline constexpr bool is_json_optional = false;
template <typename T>
inline constexpr bool is_json_optional<std::optional<T>> = true;

template <typename Record, typename T>
constexpr JsonKey<Record, T> required_key(std::string_view name, T Record::*member) {
  return {name, member, JsonKeyClass::required};
}
template <typename Record, typename T>
constexpr JsonKey<Record, T> optional_key(std::string_view name, T Record::*member) {
  static_assert(is_json_optional<T>, "an optional key holds a std::optional");
  return {name, member, JsonKeyClass::optional};
}
template <typename Record, typename T>
constexpr JsonKey<Record, T> defaulted_key(std::string_view name, T Record::*member) {
  return {name, member, JsonKeyClass::defaulted};
}
template <typename Record, typename T>
constexpr JsonKey<Record, T> optional_defaulted_key(std::string_view name, T Record::*member) {
  static_assert(is_json_optional<T>, "an optional key holds a std::optional");
  return {name, member, JsonKeyClass::optional_defaulted};
}

template <typename T>
concept JsonRecordType = requires {
  JsonRecord<T>::expecting;
  JsonRecord<T>::keys;
};
template <typename T>
concept JsonNamedType = std::is_enum_v<T> && requires {
  JsonNames<T>::names;
};

// The number of keys of a record.
template <JsonRecordType Record>
inline constexpr std::size_t json_key_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<Record>::keys)>>;

// The position of `text` among `names`, or none.
template <std::size_t N>
constexpr std::optional<std::size_t> find_json_name(const std::array<std::string_view, N>& names,
                                                    std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return i;
  }
  return std::nullopt;
}

// The value a name stands for, or none for a name not in the table.
template <JsonNamedType T>
constexpr std::optional<T> json_named_value(std::string_view text) {
  const std::optional<std::size_t> index = find_json_name(JsonNames<T>::names, text);
  if (!index) return std::nullopt;
  return static_cast<T>(*index);
}

template <JsonNamedType T>
constexpr std::string_view json_name(T value) {
  return JsonNames<T>::names[static_cast<std::size_t>(value)];
}

}  // namespace quelt::core
