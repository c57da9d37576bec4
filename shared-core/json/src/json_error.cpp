/*
 * Builds the texts of JSON errors. The message helpers return a sentence without a position, and
 * JsonError::text adds line and column when there is one. The type and value messages share
 * describe_json_found, which renders what was read, passing strings through the JSON writer.
 */
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_number.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/json/json_writer.hpp>

#include <string>

namespace quelt::core {

std::string JsonError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string describe_json_found(const JsonFound& found) {
  switch (found.kind) {
    case JsonFound::Kind::null: return "null";
    case JsonFound::Kind::boolean: return found.flag ? "boolean `true`" : "boolean `false`";
    case JsonFound::Kind::unsigned_integer: return "integer `" + std::to_string(found.unsigned_value) + "`";
    case JsonFound::Kind::signed_integer: return "integer `" + std::to_string(found.signed_value) + "`";
    case JsonFound::Kind::floating: {
      std::string text = "floating point `";
      append_shortest_double(text, found.float_value);
      text.push_back('`');
      return text;
    }
    case JsonFound::Kind::string: {
      // The text as a JSON text, so that control characters stay readable.
      std::string text = "string ";
      // The writer adds the double quotes itself, so no backticks go around the text: a"b is shown
      // as string "a\"b".
      write_json_string(text, found.text);
      return text;
    }
    case JsonFound::Kind::sequence: return "sequence";
    case JsonFound::Kind::map: return "map";
  }
  return "map";
}

std::string missing_field_message(std::string_view key) {
  std::string text = "missing field `";
  text.append(key);
  text.push_back('`');
  return text;
}

std::string duplicate_field_message(std::string_view key) {
  std::string text = "duplicate field `";
  text.append(key);
  text.push_back('`');
  return text;
}

std::string invalid_length_message(std::size_t count, std::string_view expecting) {
  std::string text = "invalid length " + std::to_string(count) + ", expected ";
  text.append(expecting);
  return text;
}

std::string invalid_type_message(const JsonFound& found, std::string_view expecting) {
  std::string text = "invalid type: " + describe_json_found(found) + ", expected ";
  text.append(expecting);
  return text;
}

std::string invalid_value_message(const JsonFound& found, std::string_view expecting) {
  std::string text = "invalid value: " + describe_json_found(found) + ", expected ";
  text.append(expecting);
  return text;
}

// The wording depends on how many names are accepted: two give "`a` or `b`", three give "one of
// `a`, `b`, `c`". With none accepted the message still ends in a complete phrase.
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> accepted) {
  std::string text = "unknown variant `";
  text.append(name);
  text.append("`, expected ");
  if (accepted.empty()) return text + "no variants";
  if (accepted.size() == 1) return text + "`" + std::string(accepted[0]) + "`";
  if (accepted.size() == 2) return text + "`" + std::string(accepted[0]) + "` or `" + std::string(accepted[1]) + "`";
  text.append("one of ");
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) text.append(", ");
    text.push_back('`');
    text.append(accepted[i]);
    text.push_back('`');
  }
  return text;
}

// Extends an expectation with an element count for values in array form: "point" with 1 key gives
// "point with 1 element", with 2 keys "point with 2 elements".
std::string json_array_form_expecting(std::string_view expecting, std::size_t keys) {
  std::string text(expecting);
  text.append(" with ");
  text.append(std::to_string(keys));
  text.append(keys == 1 ? " element" : " elements");
  return text;
}

}  // namespace quelt::core
