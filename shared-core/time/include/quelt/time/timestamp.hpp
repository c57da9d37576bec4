#pragma once

// Timestamp: a UTC time with nanoseconds, read from RFC 3339 text and written in two forms:
// the record JSON form ending in "Z" and the store form ending in "+00:00". Times are kept
// within the years 0000 to 9999, so every held time can be written and read back.

#include <quelt/base/result.hpp>

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelt::core {

struct Timestamp {
  std::int32_t year = 1970;
  std::uint8_t month = 1;        // 1 to 12
  std::uint8_t day = 1;          // 1 to the month's length
  std::uint8_t hour = 0;         // 0 to 23
  std::uint8_t minute = 0;       // 0 to 59
  std::uint8_t second = 0;       // 0 to 60; 60 is a leap second, held as such
  std::uint32_t nanosecond = 0;  // 0 to 999999999

  // Field order is significance order, so the comparison is chronological.
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// Why a text is not an RFC 3339 date and time. timestamp_error_text gives the message.
enum class TimestampError : std::uint8_t {
  premature_end,       // "premature end of input"
  invalid_characters,  // "input contains invalid characters"
  out_of_range,        // "input is out of range"
  trailing_input,      // "trailing input"
};

std::string_view timestamp_error_text(TimestampError error);

// Reads "YYYY-MM-DD", "T"/"t"/" ", "hh:mm:ss", an optional fraction (digits past the ninth
// are ignored), then "Z"/"z" or "+hh:mm"/"-hh:mm"; white space may follow. The offset is
// applied: the result is UTC.
Result<Timestamp, TimestampError> parse_timestamp(std::string_view text);

// The record JSON form, "2024-01-05T10:00:00.120Z": a fraction of 0, 3, 6 or 9 digits, as
// few as keep the value exact.
std::string format_rfc3339_z(const Timestamp& time);
void append_rfc3339_z(std::string& out, const Timestamp& time);

// The store form, the same text ending in "+00:00".
std::string format_rfc3339(const Timestamp& time);

// How write_rfc3339 writes an offset: whether a zero offset may be "Z", and whether a colon
// separates hours and minutes.
struct Rfc3339OffsetStyle {
  bool zero_as_z = false;
  bool colon = true;
};

// Appends only the offset suffix of an RFC 3339 time ("Z", or "+hh:mm" / "-hh:mm"). Fails,
// appending nothing, for an offset of 100 hours or more, which two digits cannot hold.
Result<void, TimestampError> write_rfc3339(std::string& out, std::int32_t offset_seconds, Rfc3339OffsetStyle style);

}  // namespace quelt::core
