#pragma once

// The compact JSON writer: no white space, texts escaped (quote, backslash, the two-character
// escapes b t n f r, other characters below U+0020 as \u00xx in lower case; everything else,
// the solidus, U+007F and non-ASCII included, unchanged). Writing appends to a std::string
// and does not fail. See json_read.hpp for a record written with the member writers.

#include <quelt/json/json_value.hpp>
#include <quelt/time/timestamp.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {

// A JSON text: the escaped text between double quotes.
void write_json_string(std::string& out, std::string_view text);
void write_json_integer(std::string& out, std::int64_t number);
void write_json_unsigned(std::string& out, std::uint64_t number);
// The shortest decimal text that reads back to the same double; null when not finite.
void write_json_double(std::string& out, double number);
// Objects in their key order, integers in decimal, floats shortest.
void write_json_value(std::string& out, const JsonValue& value);
// A list of texts: ["a","b"], [] when empty.
void write_json_string_list(std::string& out, std::span<const std::string> texts);

// An object being written: its output text and whether a member has been written to it.
struct JsonObjectWriter {
  std::string& out;
  bool has_member = false;
};

// Appends "{" and returns the object's writer. Close it with write_json_bytes(out, "}").
JsonObjectWriter begin_json_object(std::string& out);

// The member writers: each appends "," unless it is the object's first member, the key as a
// JSON text, ":" and the value.
void write_string_field(JsonObjectWriter& object, std::string_view key, std::string_view value);
void write_optional_string_field(JsonObjectWriter& object, std::string_view key,
                                 const std::optional<std::string>& value);
void write_bool_field(JsonObjectWriter& object, std::string_view key, bool value);
void write_number_field(JsonObjectWriter& object, std::string_view key, std::int64_t value);
void write_optional_number_field(JsonObjectWriter& object, std::string_view key, std::optional<std::int32_t> value);
void write_waveform_field(JsonObjectWriter& object, std::string_view key,
                          const std::optional<std::vector<std::uint8_t>>& value);
void write_optional_timestamp_field(JsonObjectWriter& object, std::string_view key,
                                    const std::optional<Timestamp>& value);
// Only the separator, the key and ":": the caller writes the value (a nested record, a list).
void write_field_key(JsonObjectWriter& object, std::string_view key);

// Appends the bytes unchanged.
void write_json_bytes(std::string& out, std::string_view bytes);

}  // namespace quelt::core
