#include <quelt/core/json_number.hpp>
#include <quelt/core/json_writer.hpp>

#include <array>
#include <cmath>
#include <cstdint>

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

template <typename Unsigned>
void append_decimal(std::string& out, Unsigned value) {
  char digits[20];
  int size = 0;
  do {
    digits[size++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (size > 0) out.push_back(digits[--size]);
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    const char escape = escapes[static_cast<unsigned char>(*p)];
    if (escape == 0) continue;
    out.append(run, p);
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'u') {
      constexpr char hex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      out.append("00");
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

void write_json_integer(std::string& out, std::int64_t number) {
  if (number < 0) {
    out.push_back('-');
    // Negate in unsigned arithmetic: the lowest value has no positive counterpart.
    append_decimal(out, std::uint64_t{0} - static_cast<std::uint64_t>(number));
  } else {
    append_decimal(out, static_cast<std::uint64_t>(number));
  }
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
  if (value) {
    write_json_string(object.out, *value);
  } else {
    object.out.append("null");
  }
}

void write_bool_field(JsonObjectWriter& object, std::string_view key, bool value) {
  write_field_key(object, key);
  object.out.append(value ? "true" : "false");
}

void write_number_field(JsonObjectWriter& object, std::string_view key, std::int64_t value) {
  write_field_key(object, key);
  write_json_integer(object.out, value);
}

void write_optional_number_field(JsonObjectWriter& object, std::string_view key, std::optional<std::int32_t> value) {
  write_field_key(object, key);
  if (value) {
    write_json_integer(object.out, *value);
  } else {
    object.out.append("null");
  }
}

void write_waveform_field(JsonObjectWriter& object, std::string_view key,
                          const std::optional<std::vector<std::uint8_t>>& value) {
  write_field_key(object, key);
  if (!value) {
    object.out.append("null");
    return;
  }
  object.out.push_back('[');
  for (std::size_t i = 0; i < value->size(); ++i) {
    if (i > 0) object.out.push_back(',');
    append_decimal(object.out, (*value)[i]);
  }
  object.out.push_back(']');
}

void write_optional_timestamp_field(JsonObjectWriter& object, std::string_view key,
                                    const std::optional<Timestamp>& value) {
  write_field_key(object, key);
  if (!value) {
    object.out.append("null");
    return;
  }
  // The record form holds only digits and separators: nothing to escape.
  object.out.push_back('"');
  append_rfc3339_z(object.out, *value);
  object.out.push_back('"');
}

void write_json_bytes(std::string& out, std::string_view bytes) { out.append(bytes); }

}  // namespace quelt::core
