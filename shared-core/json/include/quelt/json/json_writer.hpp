#pragma once

// The compact JSON writer: no white space, texts escaped (quote, backslash, the two-character
// escapes b t n f r, other characters below U+0020 as \u00xx in lower case; everything else,
// the solidus, U+007F and non-ASCII included, unchanged). Writing appends to a std::string
// and does not fail.
//
// write_json writes a record from its JsonRecord keys (json_record.hpp): every key in
// declaration order, none as null, times in the "Z" form. Each key is appended as one literal
// with its separators ({"id": or ,"seq":) built at compile time, so only values go through
// the escaping writer; a record's writer runs for every message of each engine snapshot.

#include <quelt/json/json_record.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/time/timestamp.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quelt::core {

// A JSON text: the escaped text between double quotes.
void write_json_string(std::string& out, std::string_view text);
void write_json_integer(std::string& out, std::int64_t number);
void write_json_unsigned(std::string& out, std::uint64_t number);
// Objects in their key order, integers in decimal, floats shortest.
void write_json_value(std::string& out, const JsonValue& value);
// A list of texts: ["a","b"], [] when empty.
void write_json_string_list(std::string& out, std::span<const std::string> texts);

// Writers of other types specialise JsonWrite<T> with
//   static void write(std::string& out, const T& value);
template <typename T>
struct JsonWrite;

template <typename T>
void write_json(std::string& out, const T& value) {
  JsonWrite<T>::write(out, value);
}

// --- value writers -----------------------------------------------------------------------

template <>
struct JsonWrite<std::string> {
  static void write(std::string& out, const std::string& text) { write_json_string(out, text); }
};

template <>
struct JsonWrite<bool> {
  static void write(std::string& out, bool flag) {
    using namespace std::string_view_literals;
    out.append(flag ? "true"sv : "false"sv);
  }
};

template <typename T>
requires(std::integral<T> && !std::same_as<T, bool>) struct JsonWrite<T> {
  static void write(std::string& out, T number) {
    if constexpr (std::is_signed_v<T>) {
      write_json_integer(out, number);
    } else {
      write_json_unsigned(out, number);
    }
  }
};

template <typename T>
struct JsonWrite<std::optional<T>> {
  static void write(std::string& out, const std::optional<T>& value) {
    using namespace std::string_view_literals;
    if (value) {
      write_json(out, *value);
    } else {
      out.append("null"sv);
    }
  }
};

template <typename T>
struct JsonWrite<std::vector<T>> {
  static void write(std::string& out, const std::vector<T>& values) {
    out.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i != 0) out.push_back(',');
      write_json(out, values[i]);
    }
    out.push_back(']');
  }
};

// A pair as an array of its two values: ["name","value"].
template <typename A, typename B>
struct JsonWrite<std::pair<A, B>> {
  static void write(std::string& out, const std::pair<A, B>& pair) {
    out.push_back('[');
    write_json(out, pair.first);
    out.push_back(',');
    write_json(out, pair.second);
    out.push_back(']');
  }
};

// An object keyed by text, in the map's order.
template <typename T>
struct JsonWrite<std::map<std::string, T>> {
  static void write(std::string& out, const std::map<std::string, T>& entries) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : entries) {
      if (!first) out.push_back(',');
      first = false;
      write_json_string(out, key);
      out.push_back(':');
      write_json(out, value);
    }
    out.push_back('}');
  }
};

template <>
struct JsonWrite<Timestamp> {
  static void write(std::string& out, const Timestamp& time) {
    // The "Z" form holds only digits and separators: nothing to escape.
    out.push_back('"');
    append_rfc3339_z(out, time);
    out.push_back('"');
  }
};

namespace json_detail {

// Names that are written as they stand, between quotes.
constexpr bool needs_no_escape(std::string_view name) {
  for (char c : name) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

template <std::size_t N>
constexpr bool all_need_no_escape(const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    if (!needs_no_escape(name)) return false;
  }
  return true;
}

// The key's literal with its separators: {"name": for the first key, ,"name": for the others.
template <typename Record, std::size_t I>
inline constexpr auto key_literal = [] {
  constexpr std::string_view name = std::get<I>(JsonRecord<Record>::keys).name;
  static_assert(needs_no_escape(name), "a key name is written unescaped");
  std::array<char, name.size() + 4> text{};
  text[0] = I == 0 ? '{' : ',';
  text[1] = '"';
  for (std::size_t i = 0; i < name.size(); ++i) text[i + 2] = name[i];
  text[name.size() + 2] = '"';
  text[name.size() + 3] = ':';
  return text;
}();

template <typename Record, std::size_t... I>
void write_record(std::string& out, const Record& record, std::index_sequence<I...>) {
  constexpr auto& keys = JsonRecord<Record>::keys;
  ((out.append(key_literal<Record, I>.data(), key_literal<Record, I>.size()),
    write_json(out, record.*std::get<I>(keys).member)),
   ...);
  out.push_back('}');
}

// The names of a choice as JSON texts, one after the other, built at compile time: a name is
// appended in one piece with its quotes.
template <JsonNamedType T>
struct JsonQuotedNames {
  static constexpr auto& names = JsonNames<T>::names;
  static_assert(all_need_no_escape(names), "a name is written unescaped");
  static constexpr std::array<std::size_t, names.size() + 1> starts = [] {
    std::array<std::size_t, names.size() + 1> at{};
    for (std::size_t i = 0; i < names.size(); ++i) at[i + 1] = at[i] + names[i].size() + 2;
    return at;
  }();
  static constexpr std::array<char, starts.back()> text = [] {
    std::array<char, starts.back()> quoted{};
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t at = starts[i];
      quoted[at++] = '"';
      for (char c : names[i]) quoted[at++] = c;
      quoted[at] = '"';
    }
    return quoted;
  }();
};

}  // namespace json_detail

// A choice among fixed names: the name as a JSON text.
template <JsonNamedType T>
struct JsonWrite<T> {
  static void write(std::string& out, T value) {
    using Quoted = json_detail::JsonQuotedNames<T>;
    const auto i = static_cast<std::size_t>(value);
    out.append(Quoted::text.data() + Quoted::starts[i], Quoted::starts[i + 1] - Quoted::starts[i]);
  }
};

template <JsonRecordType Record>
struct JsonWrite<Record> {
  static_assert(json_key_count<Record> > 0, "a record has a key");
  static void write(std::string& out, const Record& record) {
    json_detail::write_record(out, record, std::make_index_sequence<json_key_count<Record>>{});
  }
};

// --- objects without a record ------------------------------------------------------------

// An object being written member by member: its output text and whether a member has been
// written to it.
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
// Only the separator, the key and ":": the caller writes the value (a list, a record).
void write_field_key(JsonObjectWriter& object, std::string_view key);

// Appends the bytes unchanged.
void write_json_bytes(std::string& out, std::string_view bytes);

}  // namespace quelt::core
