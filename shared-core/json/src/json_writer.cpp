#include "json_output.hpp"
#include "number_format.hpp"
#include "plain_run.hpp"

#include <quelt/json/json_writer.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

namespace quelt::core {

namespace {

// 0: written unchanged; otherwise the character after the backslash ('u' for \u00xx).
constexpr std::array<char, 256> escapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// The two digits of 0 to 99, for writing numbers two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> table{};
  for (std::size_t i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

using json_detail::copy_short;
using json_detail::JsonOutput;

// The powers of ten that a 64-bit number can reach, for counting its digits.
constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
  std::array<std::uint64_t, 20> table{};
  table[0] = 1;
  for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10;
  return table;
}();

inline int decimal_length(std::uint64_t value) {
  // About log10 from log2 (1233 / 4096 is just above log10(2)), then one correction. Zero has
  // one digit, like one; setting the lowest bit moves no number across a power of ten.
  value |= 1;
  const int estimate = (64 - std::countl_zero(value)) * 1233 >> 12;
  return estimate + (value >= powers_of_ten[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// Room for the digits of any 64-bit number and its sign.
constexpr std::size_t decimal_room = 21;

// Writes the decimal digits of `value` at `at`, two at a time from the last; returns their end.
inline char* put_decimal(char* at, std::uint64_t value) {
  char* const end = at + decimal_length(value);
  char* digit = end;
  while (value >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
    value /= 100;
    digit -= 2;
    std::memcpy(digit, &digit_pairs[pair], 2);
  }
  if (value >= 10) {
    std::memcpy(digit - 2, &digit_pairs[2 * static_cast<std::size_t>(value)], 2);
  } else {
    digit[-1] = static_cast<char>('0' + value);
  }
  return end;
}

inline char* put_integer(char* at, std::int64_t number) {
  if (number >= 0) return put_decimal(at, static_cast<std::uint64_t>(number));
  *at = '-';
  // Negate in unsigned arithmetic: the lowest value has no positive counterpart.
  return put_decimal(at + 1, std::uint64_t{0} - static_cast<std::uint64_t>(number));
}

// The first byte at or after `at` that needs an escape, or `end`.
inline const char* find_escape(const char* at, const char* end) {
  at = json_detail::skip_plain_run(at, end, false);
  while (at != end && escapes[static_cast<unsigned char>(*at)] == 0) ++at;
  return at;
}

// The longest escape: \u00xx.
constexpr std::size_t escape_room = 6;

inline char* put_escape(char* at, char c) {
  const char escape = escapes[static_cast<unsigned char>(c)];
  at[0] = '\\';
  at[1] = escape;
  if (escape != 'u') return at + 2;
  constexpr char hex[] = "0123456789abcdef";
  const auto code = static_cast<unsigned char>(c);
  std::memcpy(at + 2, "00", 2);
  at[4] = hex[code >> 4];
  at[5] = hex[code & 0xF];
  return at + escape_room;
}

// A text that needs no escape, between quotes, after the separators in `prefix`.
template <std::size_t PrefixSize>
void put_plain_text(JsonOutput& output, const char (&prefix)[PrefixSize], std::string_view text) {
  constexpr std::size_t prefix_size = PrefixSize - 1;
  const std::size_t size = text.size();
  if (size + prefix_size + 2 > JsonOutput::capacity) {
    output.put(prefix);
    output.put('"');
    // Through the buffer in pieces: such texts are rare, and the pieces are copied anyway.
    for (std::size_t at = 0; at < size; at += JsonOutput::capacity) {
      const std::size_t piece = std::min(JsonOutput::capacity, size - at);
      char* to = output.room(piece);
      std::memcpy(to, text.data() + at, piece);
      output.wrote(to + piece);
    }
    output.put('"');
    return;
  }
  char* at = output.room(prefix_size + size + 2);
  std::memcpy(at, prefix, prefix_size);
  at += prefix_size;
  *at++ = '"';
  copy_short(at, text.data(), size);
  at += size;
  *at++ = '"';
  output.wrote(at);
}

// A text with escapes: each plain run, then its escape, from the first byte to escape on.
void put_escaped_text(JsonOutput& output, std::string_view text, const char* stop) {
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  output.put('"');
  for (;;) {
    while (run != stop) {
      const auto piece = std::min(static_cast<std::size_t>(stop - run), JsonOutput::capacity);
      char* to = output.room(piece);
      copy_short(to, run, piece);
      output.wrote(to + piece);
      run += piece;
    }
    if (stop == end) break;
    output.wrote(put_escape(output.room(escape_room), *stop));
    run = stop + 1;
    stop = find_escape(run, end);
  }
  output.put('"');
}

// The text, after the separators in `prefix` (none, "{" or ",").
template <std::size_t PrefixSize>
void put_text(JsonOutput& output, const char (&prefix)[PrefixSize], std::string_view text) {
  const char* const end = text.data() + text.size();
  const char* const stop = find_escape(text.data(), end);
  if (stop == end) {
    put_plain_text(output, prefix, text);
    return;
  }
  output.put(prefix);
  put_escaped_text(output, text, stop);
}

void put_value(JsonOutput& output, const JsonValue& value);

void put_array(JsonOutput& output, const JsonValue::Array& elements) {
  output.put('[');
  bool first = true;
  for (const JsonValue& element : elements) {
    if (!first) output.put(',');
    first = false;
    put_value(output, element);
  }
  output.put(']');
}

void put_object(JsonOutput& output, const JsonValue::Object& members) {
  if (members.empty()) {
    output.put("{}");
    return;
  }
  // The opening brace, or the comma before each later member, goes with its key.
  bool first = true;
  for (const auto& [key, member] : members) {
    if (first) {
      put_text(output, "{", key);
    } else {
      put_text(output, ",", key);
    }
    first = false;
    output.put(':');
    put_value(output, member);
  }
  output.put('}');
}

void put_value(JsonOutput& output, const JsonValue& value) {
  const JsonValue::Data& data = value.data();
  switch (data.index()) {
    case 0: output.put("null"); return;
    case 1:
      if (*std::get_if<bool>(&data)) {
        output.put("true");
      } else {
        output.put("false");
      }
      return;
    case 2: output.wrote(put_decimal(output.room(decimal_room), *std::get_if<std::uint64_t>(&data))); return;
    case 3: output.wrote(put_integer(output.room(decimal_room), *std::get_if<std::int64_t>(&data))); return;
    case 4: {
      const double number = *std::get_if<double>(&data);
      if (!std::isfinite(number)) {
        output.put("null");
      } else {
        output.wrote(json_detail::put_shortest_double(output.room(json_detail::shortest_double_room), number));
      }
      return;
    }
    case 5: put_text(output, "", *std::get_if<std::string>(&data)); return;
    case 6: put_array(output, *std::get_if<JsonValue::Array>(&data)); return;
    default: put_object(output, *std::get_if<JsonValue::Object>(&data)); return;
  }
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  JsonOutput output(out);
  put_text(output, "", text);
}

void write_json_integer(std::string& out, std::int64_t number) {
  char text[decimal_room];
  out.append(text, static_cast<std::size_t>(put_integer(text, number) - text));
}

void write_json_unsigned(std::string& out, std::uint64_t number) {
  char text[decimal_room];
  out.append(text, static_cast<std::size_t>(put_decimal(text, number) - text));
}

void write_json_value(std::string& out, const JsonValue& value) {
  JsonOutput output(out);
  put_value(output, value);
}

void write_json_string_list(std::string& out, std::span<const std::string> texts) {
  JsonOutput output(out);
  output.put('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 0) {
      put_text(output, "", texts[i]);
    } else {
      put_text(output, ",", texts[i]);
    }
  }
  output.put(']');
}

JsonObjectWriter begin_json_object(std::string& out) {
  out.push_back('{');
  return JsonObjectWriter{out};
}

void write_field_key(JsonObjectWriter& object, std::string_view key) {
  if (object.has_member) object.out.push_back(',');
  object.has_member = true;
  write_json_string(object.out, key);
  object.out.push_back(':');
}

void write_string_field(JsonObjectWriter& object, std::string_view key, std::string_view value) {
  write_field_key(object, key);
  write_json_string(object.out, value);
}

void write_optional_string_field(JsonObjectWriter& object, std::string_view key,
                                 const std::optional<std::string>& value) {
  write_field_key(object, key);
  write_json(object.out, value);
}

void write_bool_field(JsonObjectWriter& object, std::string_view key, bool value) {
  write_field_key(object, key);
  write_json(object.out, value);
}

void write_number_field(JsonObjectWriter& object, std::string_view key, std::int64_t value) {
  write_field_key(object, key);
  write_json_integer(object.out, value);
}

void write_json_bytes(std::string& out, std::string_view bytes) { out.append(bytes); }

}  // namespace quelt::core
