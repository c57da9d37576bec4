/*
 * Turns a Timestamp into RFC 3339 text by appending fixed-width fields to a string. Both forms
 * share append_date_time and differ only in the suffix: a plain "Z", or the offset that
 * write_rfc3339 adds. Fields are written as they stand, without a range check, so the caller must
 * pass a time within the documented ranges.
 */
#include <quelt/time/timestamp.hpp>

#include <cstdint>
#include <cstdlib>

namespace quelt::core {

namespace {

// Fills the buffer from the last digit back, which pads with zeros: 7 in width 4 gives "0007". A
// value too large for the width loses its leading digits; width must not exceed 10.
void append_digits(std::string& out, std::uint32_t value, int width) {
  char digits[10];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// Date, time and the fraction in 0, 3, 6 or 9 digits, as few as keep the value exact.
void append_date_time(std::string& out, const Timestamp& time) {
  append_digits(out, static_cast<std::uint32_t>(time.year), 4);
  out.push_back('-');
  append_digits(out, time.month, 2);
  out.push_back('-');
  append_digits(out, time.day, 2);
  out.push_back('T');
  append_digits(out, time.hour, 2);
  out.push_back(':');
  append_digits(out, time.minute, 2);
  out.push_back(':');
  append_digits(out, time.second, 2);
  const std::uint32_t nanos = time.nanosecond;
  if (nanos == 0) return;
  out.push_back('.');
  // 120000000 divides by 1000000 and gives "120"; 120500000 leaves 500000, so it falls to six
  // digits, "120500".
  if (nanos % 1000000 == 0) {
    append_digits(out, nanos / 1000000, 3);
  } else if (nanos % 1000 == 0) {
    append_digits(out, nanos / 1000, 6);
  } else {
    append_digits(out, nanos, 9);
  }
}

}  // namespace

void append_rfc3339_z(std::string& out, const Timestamp& time) {
  append_date_time(out, time);
  out.push_back('Z');
}

std::string format_rfc3339_z(const Timestamp& time) {
  std::string out;
  append_rfc3339_z(out, time);
  return out;
}

std::string format_rfc3339(const Timestamp& time) {
  std::string out;
  append_date_time(out, time);
  // A UTC offset of zero always fits.
  (void)write_rfc3339(out, 0, Rfc3339OffsetStyle{.zero_as_z = false, .colon = true});
  return out;
}

Result<void, TimestampError> write_rfc3339(std::string& out, std::int32_t offset_seconds, Rfc3339OffsetStyle style) {
  if (offset_seconds == 0 && style.zero_as_z) {
    out.push_back('Z');
    return {};
  }
  // Widened before taking the absolute value, because the lowest 32-bit value has no positive
  // counterpart.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(offset_seconds));
  const std::int64_t hours = magnitude / 3600;
  if (hours >= 100) return unexpected(TimestampError::out_of_range);
  out.push_back(offset_seconds < 0 ? '-' : '+');
  append_digits(out, static_cast<std::uint32_t>(hours), 2);
  if (style.colon) out.push_back(':');
  // Seconds below a whole minute are dropped: 19800 gives 330 minutes, hence "05" and "30".
  append_digits(out, static_cast<std::uint32_t>(magnitude / 60 % 60), 2);
  return {};
}

}  // namespace quelt::core
