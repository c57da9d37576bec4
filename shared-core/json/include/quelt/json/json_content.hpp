#pragma once

// JsonContent: a JSON value buffered as it arrived, for readers that must look at a whole
// value before deciding how to read it (the realtime frames). Unlike JsonValue, objects keep
// their members in arrival order, repeated keys included, so a record read from the buffer
// reports the same first error as one read from the text.

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_value.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelt::core {

class JsonTextSource;

struct JsonContent {
  struct Member;  // a key and its value, like a std::pair (which cannot name this type yet)
  using Array = std::vector<JsonContent>;
  using Object = std::vector<Member>;  // arrival order, repeated keys kept
  using Data = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

  Data data;

  friend bool operator==(const JsonContent&, const JsonContent&) = default;
};

struct JsonContent::Member {
  Member() = default;
  template <typename Key, typename Value>
  requires std::constructible_from<std::string, Key&&> && std::constructible_from<JsonContent, Value&&> Member(
      Key&& key, Value&& value)
      : first(std::forward<Key>(key)), second(std::forward<Value>(value)) {}

  std::string first;
  JsonContent second;

  friend bool operator==(const Member&, const Member&) = default;
};

// Reads the value at the source's position into a buffer, under the reader's nesting limit.
Result<JsonContent, JsonError> buffer_json_content(JsonTextSource& source);

// Reads one JSON text document (white space around it allowed, nothing else after it) into a
// buffer, for a reader that looks at it before it knows what it holds.
Result<JsonContent, JsonError> parse_json_content(std::string_view text);

// The buffered value as a JsonValue, which it consumes. An object that repeats a key is refused
// ("duplicate field `<key>`"): which of its values counts would be the next reader's guess.
// Errors carry no position.
Result<JsonValue, JsonError> json_value_from_content(JsonContent content);

}  // namespace quelt::core
