#pragma once

// What the record writers share. They run for every message of the engine snapshot after
// each change, so a key is written as one literal with its separators (",\"seq\":") and only
// values go through the escaping writer. None of these writes a key.

#include <quelt/json/json_writer.hpp>
#include <quelt/time/timestamp.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelt::core::record_writing {

using namespace std::string_view_literals;

inline void optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    write_json_string(out, *text);
  } else {
    out.append("null"sv);
  }
}

inline void optional_integer(std::string& out, std::optional<std::int32_t> number) {
  if (number) {
    write_json_integer(out, *number);
  } else {
    out.append("null"sv);
  }
}

inline void optional_time(std::string& out, const std::optional<Timestamp>& time) {
  if (!time) {
    out.append("null"sv);
    return;
  }
  // The record form holds only digits and separators: nothing to escape.
  out.push_back('"');
  append_rfc3339_z(out, *time);
  out.push_back('"');
}

inline void waveform(std::string& out, const std::optional<std::vector<std::uint8_t>>& samples) {
  if (!samples) {
    out.append("null"sv);
    return;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < samples->size(); ++i) {
    if (i != 0) out.push_back(',');
    write_json_unsigned(out, (*samples)[i]);
  }
  out.push_back(']');
}

// A JSON array of records, each written by `write`.
template <typename Record, typename Write>
void list(std::string& out, std::span<const Record> records, Write write) {
  out.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i != 0) out.push_back(',');
    write(out, records[i]);
  }
  out.push_back(']');
}

template <typename Record, typename Write>
void optional_record(std::string& out, const std::optional<Record>& record, Write write) {
  if (record) {
    write(out, *record);
  } else {
    out.append("null"sv);
  }
}

}  // namespace quelt::core::record_writing
