#pragma once

// JsonValue: a parsed JSON document of any shape. Objects hold each key once, in ascending
// byte order of the keys, whatever order they were read or inserted in.

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelt::core {

namespace json_detail {
struct SortedObject;
}  // namespace json_detail

class JsonValue {
 public:
  struct Member;  // a key and its value, like a std::pair (which cannot name this type yet)
  using Array = std::vector<JsonValue>;
  using Object = std::vector<Member>;  // ascending byte order of the keys, each key once
  // A number is an unsigned or (negative) signed 64-bit integer when written without fraction
  // or exponent and it fits; every other number, negative zero included, is a double.
  using Data = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

  // Implicit, like literals. Defined below, where Member is complete.
  JsonValue();
  JsonValue(std::nullptr_t);        // NOLINT
  JsonValue(bool flag);             // NOLINT
  JsonValue(std::uint64_t number);  // NOLINT
  JsonValue(std::int64_t number);   // NOLINT: held unsigned when not negative
  JsonValue(double number);         // NOLINT
  JsonValue(std::string text);      // NOLINT
  JsonValue(Array elements);        // NOLINT
  // Sorts the members by key; of a repeated key the member that came last stays.
  static JsonValue object(Object members);

  const Data& data() const;

  bool is_null() const;
  const bool* as_bool() const;
  const std::uint64_t* as_unsigned() const;
  const std::int64_t* as_signed() const;
  const double* as_double() const;
  const std::string* as_string() const;
  const Array* as_array() const;
  const Object* as_object() const;
  // The value of an object's member, or nullptr (also when this is not an object).
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  // The parser's objects are in order, each key once, already.
  friend struct json_detail::SortedObject;

  Data data_;
};

struct JsonValue::Member {
  Member() = default;
  template <typename Key, typename Value>
  requires std::constructible_from<std::string, Key&&> && std::constructible_from<JsonValue, Value&&> Member(
      Key&& key, Value&& value)
      : first(std::forward<Key>(key)), second(std::forward<Value>(value)) {}

  std::string first;
  JsonValue second;

  friend bool operator==(const Member&, const Member&) = default;
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(std::nullptr_t) {}
inline JsonValue::JsonValue(bool flag) : data_(flag) {}
inline JsonValue::JsonValue(std::uint64_t number) : data_(number) {}
inline JsonValue::JsonValue(double number) : data_(number) {}
inline JsonValue::JsonValue(std::string text) : data_(std::move(text)) {}
inline JsonValue::JsonValue(Array elements) : data_(std::move(elements)) {}

inline const JsonValue::Data& JsonValue::data() const { return data_; }
inline bool JsonValue::is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
inline const bool* JsonValue::as_bool() const { return std::get_if<bool>(&data_); }
inline const std::uint64_t* JsonValue::as_unsigned() const { return std::get_if<std::uint64_t>(&data_); }
inline const std::int64_t* JsonValue::as_signed() const { return std::get_if<std::int64_t>(&data_); }
inline const double* JsonValue::as_double() const { return std::get_if<double>(&data_); }
inline const std::string* JsonValue::as_string() const { return std::get_if<std::string>(&data_); }
inline const JsonValue::Array* JsonValue::as_array() const { return std::get_if<Array>(&data_); }
inline const JsonValue::Object* JsonValue::as_object() const { return std::get_if<Object>(&data_); }
inline bool operator==(const JsonValue& a, const JsonValue& b) { return a.data_ == b.data_; }

// Reads one JSON document (white space around it allowed, nothing else after it).
Result<JsonValue, JsonError> parse_json_value(std::string_view text);

// A list value holding one text value per input text, in order.
JsonValue string_list_to_json_value(std::span<const std::string> texts);

}  // namespace quelt::core
