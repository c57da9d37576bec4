#include "plain_run.hpp"

#include <quelt/json/json_number.hpp>
#include <quelt/json/json_writer.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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

inline void append_range(std::string& out, const char* first, const char* last) {
  out.append(first, static_cast<std::size_t>(last - first));
}

// Writes the decimal digits of `value` so that they end just before `end`; returns the first.
inline char* format_decimal(char* end, std::uint64_t value) {
  while (value >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
    value /= 100;
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  }
  if (value >= 10) {
    const std::size_t pair = 2 * static_cast<std::size_t>(value);
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Room for the digits of any 64-bit number and its sign.
constexpr std::size_t decimal_room = 20;

// The digits go to a buffer first, so the output grows once per number.
inline void append_decimal(std::string& out, std::uint64_t value) {
  char buffer[decimal_room];
  char* const end = buffer + decimal_room;
  append_range(out, format_decimal(end, value), end);
}

// The first byte at or after `at` that needs an escape, or `end`.
inline const char* find_escape(const char* at, const char* end) {
  at = json_detail::skip_plain_run(at, end, false);
  while (at != end && escapes[static_cast<unsigned char>(*at)] == 0) ++at;
  return at;
}

inline void append_escape(std::string& out, char c) {
  const char escape = escapes[static_cast<unsigned char>(c)];
  if (escape != 'u') {
    const char pair[2] = {'\\', escape};
    out.append(pair, sizeof pair);
    return;
  }
  constexpr char hex[] = "0123456789abcdef";
  const auto code = static_cast<unsigned char>(c);
  const char sequence[6] = {'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xF]};
  out.append(sequence, sizeof sequence);
}

// Texts up to this size are written with their quotes in one append.
constexpr std::size_t short_text = 62;

inline void append_quoted(std::string& out, std::string_view text) {
  if (text.size() > short_text) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  char buffer[short_text + 2];
  buffer[0] = '"';
  std::memcpy(buffer + 1, text.data(), text.size());
  buffer[text.size() + 1] = '"';
  out.append(buffer, text.size() + 2);
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  const char* stop = find_escape(run, end);
  if (stop == end) {
    append_quoted(out, text);
    return;
  }
  out.push_back('"');
  do {
    append_range(out, run, stop);
    append_escape(out, *stop);
    run = stop + 1;
    stop = find_escape(run, end);
  } while (stop != end);
  append_range(out, run, end);
  out.push_back('"');
}

void write_json_integer(std::string& out, std::int64_t number) {
  if (number >= 0) {
    append_decimal(out, static_cast<std::uint64_t>(number));
    return;
  }
  char buffer[decimal_room + 1];
  char* const end = buffer + sizeof buffer;
  // Negate in unsigned arithmetic: the lowest value has no positive counterpart.
  char* const first = format_decimal(end, std::uint64_t{0} - static_cast<std::uint64_t>(number)) - 1;
  *first = '-';
  append_range(out, first, end);
}

void write_json_unsigned(std::string& out, std::uint64_t number) { append_decimal(out, number); }

void write_json_double(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out.append("null");
    return;
  }
  append_shortest_double(out, number);
}

void write_json_value(std::string& out, const JsonValue& value) {
  const JsonValue::Data& data = value.data();
  switch (data.index()) {
    case 0: out.append("null"); return;
    case 1: out.append(std::get<bool>(data) ? "true" : "false"); return;
    case 2: write_json_unsigned(out, std::get<std::uint64_t>(data)); return;
    case 3: write_json_integer(out, std::get<std::int64_t>(data)); return;
    case 4: write_json_double(out, std::get<double>(data)); return;
    case 5: write_json_string(out, std::get<std::string>(data)); return;
    case 6: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& element : std::get<JsonValue::Array>(data)) {
        if (!first) out.push_back(',');
        first = false;
        write_json_value(out, element);
      }
      out.push_back(']');
      return;
    }
    default: break;
  }
  out.push_back('{');
  bool first = true;
  for (const auto& [key, member] : std::get<JsonValue::Object>(data)) {
    if (!first) out.push_back(',');
    first = false;
    write_json_string(out, key);
    out.push_back(':');
    write_json_value(out, member);
  }
  out.push_back('}');
}

void write_json_string_list(std::string& out, std::span<const std::string> texts) {
  out.push_back('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_json_string(out, texts[i]);
  }
  out.push_back(']');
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
