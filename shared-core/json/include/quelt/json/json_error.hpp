#pragma once

// JsonError: what every failed JSON reading reports, and the builders of its messages.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelt::core {

struct JsonError {
  std::string message;
  std::size_t line = 0;    // counted from 1; 0 when no position is known
  std::size_t column = 0;  // bytes of that line up to and including the last one looked at

  // The message, followed by " at line L column C" when the position is known.
  std::string text() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// A value as error messages name it when it is not what a reader wanted.
struct JsonFound {
  enum class Kind : std::uint8_t { null, boolean, unsigned_integer, signed_integer, floating, string, sequence, map };
  Kind kind = Kind::null;
  bool flag = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;  // for strings

  static JsonFound null() { return {}; }
  static JsonFound boolean(bool value) {
    return with(Kind::boolean, [&](JsonFound& f) { f.flag = value; });
  }
  static JsonFound unsigned_integer(std::uint64_t value) {
    return with(Kind::unsigned_integer, [&](JsonFound& f) { f.unsigned_value = value; });
  }
  static JsonFound signed_integer(std::int64_t value) {
    return with(Kind::signed_integer, [&](JsonFound& f) { f.signed_value = value; });
  }
  static JsonFound floating(double value) {
    return with(Kind::floating, [&](JsonFound& f) { f.float_value = value; });
  }
  static JsonFound string(std::string_view value) {
    return with(Kind::string, [&](JsonFound& f) { f.text = value; });
  }
  static JsonFound sequence() {
    return with(Kind::sequence, [](JsonFound&) {});
  }
  static JsonFound map() {
    return with(Kind::map, [](JsonFound&) {});
  }

 private:
  template <typename Fill>
  static JsonFound with(Kind kind, Fill fill) {
    JsonFound found;
    found.kind = kind;
    fill(found);
    return found;
  }
};

// null, boolean `true`, integer `5`, floating point `5.0`, string "abc", sequence, map.
std::string describe_json_found(const JsonFound& found);

// The messages of the record readers' errors.
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
std::string invalid_length_message(std::size_t count, std::string_view expecting);
std::string invalid_type_message(const JsonFound& found, std::string_view expecting);
std::string invalid_value_message(const JsonFound& found, std::string_view expecting);
// "unknown variant `x`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`".
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> accepted);

// The JSON reader's syntax messages.
namespace json_syntax {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace json_syntax

}  // namespace quelt::core
