/*
 * Reads RFC 3339 text into a UTC Timestamp in one forward pass. Rfc3339Parser::parse calls the
 * small readers in text order; they share the position pos_, step over what they accept and return
 * an error that parse passes on at once. Once the whole text is accepted, the offset is subtracted
 * in minutes and the date is carried through the civil day count, which handles month, year and
 * leap-day changes. A parser object serves one parse, as pos_ is not reset.
 */
#include "civil_days.hpp"

#include <quelt/time/timestamp.hpp>

#include <cstddef>
#include <cstdint>

namespace quelt::core {

std::string_view timestamp_error_text(TimestampError error) {
  switch (error) {
    case TimestampError::premature_end: return "premature end of input";
    case TimestampError::invalid_characters: return "input contains invalid characters";
    case TimestampError::out_of_range: return "input is out of range";
    case TimestampError::trailing_input: return "trailing input";
  }
  // Reached only for a value outside the enumeration; the switch has no default.
  return "input contains invalid characters";
}

namespace {

// Walks the text left to right; each field is checked as soon as it is read, so the first
// fault in the text is the one reported.
class Rfc3339Parser {
 public:
  explicit Rfc3339Parser(std::string_view text) : text_(text) {}

  Result<Timestamp, TimestampError> parse();

 private:
  Result<unsigned, TimestampError> digits(std::size_t count, unsigned max);
  Result<void, TimestampError> literal(char expected);
  Result<std::uint32_t, TimestampError> fraction();
  Result<std::int32_t, TimestampError> offset_minutes();
  bool at_end() const { return pos_ == text_.size(); }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits and compares with `max` only afterwards, so a field cut short is
// premature_end even when its first digit is already too large. There is no lower bound: parse
// itself refuses month 0 and day 0. The calls here ask for at most four digits, so the value
// cannot overflow.
Result<unsigned, TimestampError> Rfc3339Parser::digits(std::size_t count, unsigned max) {
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (at_end()) return unexpected(TimestampError::premature_end);
    const char c = text_[pos_];
    if (!is_digit(c)) return unexpected(TimestampError::invalid_characters);
    value = value * 10 + static_cast<unsigned>(c - '0');
    ++pos_;
  }
  if (value > max) return unexpected(TimestampError::out_of_range);
  return value;
}

Result<void, TimestampError> Rfc3339Parser::literal(char expected) {
  if (at_end()) return unexpected(TimestampError::premature_end);
  if (text_[pos_] != expected) return unexpected(TimestampError::invalid_characters);
  ++pos_;
  return {};
}

// The fraction is optional: without a dot nothing is consumed and the result is 0. After a dot at
// least one digit must follow.
Result<std::uint32_t, TimestampError> Rfc3339Parser::fraction() {
  if (at_end() || text_[pos_] != '.') return 0u;
  ++pos_;
  if (at_end()) return unexpected(TimestampError::premature_end);
  if (!is_digit(text_[pos_])) return unexpected(TimestampError::invalid_characters);
  std::uint32_t nanos = 0;
  std::size_t count = 0;
  for (; !at_end() && is_digit(text_[pos_]); ++pos_, ++count) {
    // Nine digits fit in 32 bits; later ones are stepped over but not added, which also prevents
    // overflow.
    if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
  }
  // Scales a short fraction to nanoseconds: ".5" has one digit, so 5 is multiplied by ten eight
  // times to give 500000000.
  for (; count < 9; ++count) nanos *= 10;
  return nanos;
}

// Returns how far local time is ahead of UTC, from -1439 to 1439 minutes; parse subtracts it.
// "-00:00" is accepted and equals zero.
Result<std::int32_t, TimestampError> Rfc3339Parser::offset_minutes() {
  if (at_end()) return unexpected(TimestampError::premature_end);
  const char sign = text_[pos_];
  if (sign == 'Z' || sign == 'z') {
    ++pos_;
    return 0;
  }
  if (sign != '+' && sign != '-') return unexpected(TimestampError::invalid_characters);
  ++pos_;
  auto hours = digits(2, 23);
  if (!hours) return unexpected(hours.error());
  if (auto colon = literal(':'); !colon) return unexpected(colon.error());
  auto minutes = digits(2, 59);
  if (!minutes) return unexpected(minutes.error());
  const auto total = static_cast<std::int32_t>(*hours * 60 + *minutes);
  return sign == '-' ? -total : total;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

Result<Timestamp, TimestampError> Rfc3339Parser::parse() {
  auto year = digits(4, 9999);
  if (!year) return unexpected(year.error());
  if (auto dash = literal('-'); !dash) return unexpected(dash.error());
  auto month = digits(2, 12);
  if (!month) return unexpected(month.error());
  // Must come before days_in_month, which would index its table with month - 1.
  if (*month == 0) return unexpected(TimestampError::out_of_range);
  if (auto dash = literal('-'); !dash) return unexpected(dash.error());
  auto day = digits(2, 31);
  if (!day) return unexpected(day.error());
  // The limit of 31 above is only a first check; the real length needs the year and month:
  // 2023-02-29 fails here, 2024-02-29 passes.
  if (*day == 0 || *day > civil::days_in_month(*year, *month)) return unexpected(TimestampError::out_of_range);
  if (at_end()) return unexpected(TimestampError::premature_end);
  const char separator = text_[pos_];
  if (separator != 'T' && separator != 't' && separator != ' ') return unexpected(TimestampError::invalid_characters);
  ++pos_;
  auto hour = digits(2, 23);
  if (!hour) return unexpected(hour.error());
  if (auto colon = literal(':'); !colon) return unexpected(colon.error());
  auto minute = digits(2, 59);
  if (!minute) return unexpected(minute.error());
  if (auto colon = literal(':'); !colon) return unexpected(colon.error());
  // 60 admits a leap second, which is kept and not carried into the next minute.
  auto second = digits(2, 60);
  if (!second) return unexpected(second.error());
  auto nanos = fraction();
  if (!nanos) return unexpected(nanos.error());
  auto offset = offset_minutes();
  if (!offset) return unexpected(offset.error());
  while (!at_end() && is_space(text_[pos_])) ++pos_;
  if (!at_end()) return unexpected(TimestampError::trailing_input);

  // Offsets are whole minutes, so seconds (a leap second included) and the fraction stay.
  const std::int64_t local_minutes = static_cast<std::int64_t>(*hour) * 60 + *minute - *offset;
  // Works on the local date first; the lines below move it to the UTC day.
  std::int64_t days = civil::days_from_date({*year, *month, *day});
  // The remainder takes the sign of local_minutes. For 00:30 at +01:00 it is -30, so the day steps
  // back and the minute becomes 1410, which is 23:30. For 23:30 at -01:00, 1470 minutes leave 30
  // and add one day.
  std::int64_t minute_of_day = local_minutes % 1440;
  days += (local_minutes - minute_of_day) / 1440;
  if (minute_of_day < 0) {
    minute_of_day += 1440;
    days -= 1;
  }
  const civil::Date utc = civil::date_from_days(days);
  // Checked after the shift, since the offset can push a year of 0000 or 9999 over the edge.
  if (utc.year < 0 || utc.year > 9999) return unexpected(TimestampError::out_of_range);
  return Timestamp{
      .year = static_cast<std::int32_t>(utc.year),
      .month = static_cast<std::uint8_t>(utc.month),
      .day = static_cast<std::uint8_t>(utc.day),
      .hour = static_cast<std::uint8_t>(minute_of_day / 60),
      .minute = static_cast<std::uint8_t>(minute_of_day % 60),
      .second = static_cast<std::uint8_t>(*second),
      .nanosecond = *nanos,
  };
}

}  // namespace

Result<Timestamp, TimestampError> parse_timestamp(std::string_view text) { return Rfc3339Parser(text).parse(); }

}  // namespace quelt::core
