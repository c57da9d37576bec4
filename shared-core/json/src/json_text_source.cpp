/*
 * Reads JSON straight from a text, one token at a time, without building a tree. All methods share
 * the cursor pos_: a reader asks peek() for the kind of the next token, then consumes it or
 * returns an error placed by line and column. Containers are walked by opening them and calling
 * next_element or next_key until it reports the end, reading or skipping one value after each
 * success. depth_ and first_ carry the nesting and comma state between those calls. Texts come
 * back as views into the input, or into scratch_ when they held escapes.
 */
#include "plain_run.hpp"

#include <quelt/json/json_source.hpp>
#include <quelt/json/utf8.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelt::core {

namespace {

namespace syntax = json_syntax;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The end of the run of digits at `at`: eight at a time, then one by one.
const char* skip_digits(const char* at, const char* end) {
  // Eight bytes are loaded only while that many remain, so the load never reads past end.
  while (end - at >= 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, at, sizeof chunk);
    // Every byte is 0x30..0x39 exactly when its high half is 3 and adding 6 keeps it so.
    const std::uint64_t highs = chunk & 0xF0F0F0F0F0F0F0F0u;
    // Adding 6 pushes ':' (0x3A) to 0x40 but leaves '9' (0x39) at 0x3F. A carry into the next byte
    // can only come from a byte of 0xFA or more, which already fails on its high half.
    const std::uint64_t carried = (chunk + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u;
    // The shift puts the second test in the low halves, so eight digits give 0x33 in each byte. On
    // a mismatch the loop below finds the exact end, so byte order in the word does not matter.
    if ((highs | (carried >> 4)) != 0x3333333333333333u) break;
    at += 8;
  }
  while (at != end && is_digit(*at)) ++at;
  return at;
}
constexpr bool is_white_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Bytes that end the plain run of a text: the quote, the backslash, control characters and,
// when UTF-8 is checked, every non-ASCII byte.
enum : std::uint8_t { stop_plain = 1, stop_checked = 2 };
// One bit per mode lets a single table serve both scans: 0xC3 carries only stop_checked, so an
// unchecked scan runs over it.
constexpr std::array<std::uint8_t, 256> string_stops = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = stop_plain | stop_checked;
  table['"'] = stop_plain | stop_checked;
  table['\\'] = stop_plain | stop_checked;
  for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = stop_checked;
  return table;
}();

// Returns -1 for a byte that is no hex digit, which parse_escape must test before using the result
// as a number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one code point in one to four bytes: 0xE9 becomes 0xC3 0xA9. It does not reject
// surrogates; parse_escape has done so before the call, and its surrogate pairs reach at most
// 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

void JsonTextSource::skip_white_space() {
  // One space between tokens (after a key's colon) is the most common run.
  if (end_ - pos_ >= 2 && pos_[0] == ' ' && static_cast<unsigned char>(pos_[1]) > ' ') {
    // A byte above the space cannot be white space, so the run ends after one step. The unsigned
    // cast keeps non-ASCII bytes on this path where char is signed.
    ++pos_;
    return;
  }
#if defined(__SSE2__)
  // Indented text has long runs: sixteen bytes at once.
  {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    while (end_ - pos_ >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos_));
      const __m128i white =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, newline)),
                       _mm_or_si128(_mm_cmpeq_epi8(chunk, tab), _mm_cmpeq_epi8(chunk, carriage_return)));
      // One bit per byte that is not white space, the first byte in the lowest bit. The mask drops
      // the upper sixteen bits, which the inversion sets and which would otherwise look like a
      // find.
      const auto other = static_cast<unsigned>(~_mm_movemask_epi8(white)) & 0xFFFFu;
      if (other != 0) {
        // The count of trailing zero bits is the offset of the first other byte: after two spaces
        // and a quote, bit 2 is the lowest set and pos_ moves by 2.
        pos_ += std::countr_zero(other);
        return;
      }
      pos_ += 16;
    }
  }
#endif
  while (pos_ != end_ && is_white_space(*pos_)) ++pos_;
}

JsonError JsonTextSource::error_at(const char* at, std::string_view message) const {
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* p = begin_; p < at; ++p) {
    if (*p == '\n') {
      ++line;
      line_start = p + 1;
    }
  }
  return JsonError{std::string(message), line, static_cast<std::size_t>(at - line_start)};
}

// For errors found after consuming the offending byte: pos_ is then just past it, which makes the
// column that byte's number counted from 1.
JsonError JsonTextSource::error(std::string_view message) const { return error_at(pos_, message); }

JsonError JsonTextSource::peek_error(std::string_view message) const {
  // The offending byte is still unread here, so one is added to give the same column as if it had
  // been consumed. At the end of the input there is no byte to count.
  return error_at(pos_ == end_ ? pos_ : pos_ + 1, message);
}

JsonError JsonTextSource::unexpected_value_error() {
  return peek() == JsonKind::end ? peek_error(syntax::eof_value) : peek_error(syntax::expected_value);
}

Result<void, JsonError> JsonTextSource::expect_word(std::string_view word) {
  // The words are null, true and false: their first four bytes compare as one number.
  if (static_cast<std::size_t>(end_ - pos_) >= word.size()) {
    std::uint32_t have = 0;
    std::uint32_t want = 0;
    std::memcpy(&have, pos_, sizeof have);
    std::memcpy(&want, word.data(), sizeof want);
    // Needs a word of four or five bytes. For "false" the fifth byte is compared separately, so
    // "falsy" matches in the first four and still fails here.
    if (have == want && (word.size() == sizeof want || pos_[sizeof want] == word[sizeof want])) {
      pos_ += word.size();
      return {};
    }
  }
  // Where the word breaks off or ends early.
  for (const char expected : word) {
    // The slow path finds the position: "nul" at the end of the input reports eof_value, while
    // "nulx" reports expected_ident at column 4, since the wrong byte is consumed before the
    // comparison.
    if (pos_ == end_) return unexpected(error(syntax::eof_value));
    if (*pos_++ != expected) return unexpected(error(syntax::expected_ident));
  }
  // What follows the word is not examined here: in "nullx" the x is left for the next separator
  // check or for finish.
  return {};
}

Result<void, JsonError> JsonTextSource::enter() {
  // Tested before anything changes, with pos_ still on the bracket. This limit also bounds the
  // recursion of skip_value.
  if (depth_ == json_max_depth) return unexpected(peek_error(syntax::recursion_limit));
  ++depth_;
  ++pos_;
  // Tells next_element or advance_to_key that no comma is due before the first entry.
  first_ = true;
  return {};
}

// --- texts ---------------------------------------------------------------------------

Result<void, JsonError> JsonTextSource::parse_escape(bool keep) {
  // pos_ is just after the backslash.
  if (pos_ == end_) return unexpected(error(syntax::eof_string));
  // The byte is consumed before it is judged, so an invalid_escape error points at the character
  // after the backslash.
  const char c = *pos_++;
  char plain = 0;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return unexpected(error(syntax::invalid_escape));
  }
  if (c != 'u') {
    if (keep) scratch_.push_back(plain);
    return {};
  }
  // Reads exactly four hex digits, most significant first, and moves pos_ past them: "00e9" gives
  // 14 * 16 + 9 = 233. It is used for both halves of a surrogate pair.
  const auto hex4 = [this]() -> Result<std::uint32_t, JsonError> {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ == end_) return unexpected(error(syntax::eof_string));
      const int digit = hex_value(*pos_++);
      if (digit < 0) return unexpected(error(syntax::unexpected_end_of_hex_escape));
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
  };
  auto first = hex4();
  if (!first) return unexpected(std::move(first).error());
  // Skipped texts are only scanned: their escapes need not form characters.
  if (!keep) return {};
  std::uint32_t code_point = *first;
  // A trailing surrogate is only valid as the second half of a pair, so it cannot come first.
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) return unexpected(error(syntax::invalid_code_point));
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    if (pos_ == end_) return unexpected(error(syntax::eof_string));
    if (*pos_ != '\\') return unexpected(error(syntax::lone_leading_surrogate));
    ++pos_;
    if (pos_ == end_) return unexpected(error(syntax::eof_string));
    if (*pos_ != 'u') return unexpected(error(syntax::lone_leading_surrogate));
    ++pos_;
    auto second = hex4();
    if (!second) return unexpected(std::move(second).error());
    if (*second < 0xDC00 || *second > 0xDFFF) return unexpected(error(syntax::lone_leading_surrogate));
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*second - 0xDC00);
  }
  append_utf8(scratch_, code_point);
  return {};
}

// Built into each caller: handing the view back through a returned Result costs a stall on
// every key and text.
[[gnu::always_inline]] inline Result<std::string_view, JsonError> JsonTextSource::scan_string(bool keep) {
  // pos_ is at the opening quote. The scan moves a local pointer: pos_ would have to be read
  // again after every store into the scratch text, which may alias it.
  const char* at = pos_ + 1;
  // UTF-8 is checked only in texts that are kept and come from raw bytes; a skipped text may hold
  // malformed sequences without an error.
  const bool check = keep && input_ == JsonInput::bytes;
  const std::uint8_t stop = check ? stop_checked : stop_plain;
  const char* run = at;
  bool escaped = false;
  for (;;) {
    at = json_detail::skip_plain_run(at, end_, check);
    while (at != end_ && (string_stops[static_cast<unsigned char>(*at)] & stop) == 0) ++at;
    // Brings the member up to date before anything that reports through error(), which takes its
    // position from pos_.
    pos_ = at;
    if (at == end_) return unexpected(error(syntax::eof_string));
    const auto c = static_cast<unsigned char>(*at);
    if (c == '"') {
      pos_ = at + 1;
      // Without escapes the text is returned as a view into the input, with nothing copied.
      if (!escaped) return std::string_view(run, static_cast<std::size_t>(at - run));
      if (keep) scratch_.append(run, at);
      // This view lasts only until a later kept text with an escape reuses scratch_. When keep is
      // false its content means nothing, and skip_value ignores it.
      return std::string_view(scratch_);
    }
    if (c == '\\') {
      // Cleared at the first escape only; later escapes in the same text append to what is already
      // there.
      if (!escaped && keep) scratch_.clear();
      escaped = true;
      // The plain run must go in before parse_escape appends its character, or the order would be
      // lost. For a\nb this adds "a", then the newline, and "b" follows at the closing quote.
      if (keep) scratch_.append(run, at);
      pos_ = at + 1;
      if (auto escape = parse_escape(keep); !escape) return unexpected(std::move(escape).error());
      // parse_escape has moved pos_, so the local pointer catches up and the next plain run starts
      // after the escape.
      at = run = pos_;
      continue;
    }
    if (c < 0x20) {
      pos_ = at + 1;
      return unexpected(error(syntax::control_character));
    }
    // A non-ASCII byte of checked input.
    const int length = utf8_sequence_length(at, end_);
    // A sequence cut off by the end of the input counts as an unfinished text, so the error is
    // placed at the end and not at the sequence's first byte.
    if (length == utf8_truncated) return unexpected(error_at(end_, syntax::eof_string));
    if (length == utf8_invalid) {
      pos_ = at + 1;
      return unexpected(error(syntax::invalid_code_point));
    }
    // A valid sequence stays part of the current run and is copied with it, if at all.
    at += length;
  }
}

Result<void, JsonError> JsonTextSource::read_string(std::string& out, std::string_view expecting) {
  if (peek() != JsonKind::string) return unexpected(invalid_type(expecting));
  auto text = scan_string(true);
  if (!text) return unexpected(std::move(text).error());
  // Copies the text, so `out` stays valid whatever is read next.
  out.assign(*text);
  return {};
}

Result<std::string_view, JsonError> JsonTextSource::read_string_view(std::string_view expecting) {
  if (peek() != JsonKind::string) return unexpected(invalid_type(expecting));
  // The view may point into scratch_, so a caller that needs it beyond the next read has to copy
  // it.
  return scan_string(true);
}

// --- numbers -------------------------------------------------------------------------

Result<JsonNumber, JsonError> JsonTextSource::scan_number(bool compute) {
  // Expects pos_ on a minus sign or a digit, as peek() reports for a number. The start is kept
  // because the conversion to double needs the whole text, sign included.
  const char* const number_start = pos_;
  const bool negative = *pos_ == '-';
  if (negative) {
    ++pos_;
    if (pos_ == end_) return unexpected(error(syntax::eof_value));
    if (!is_digit(*pos_)) return unexpected(peek_error(syntax::invalid_number));
  }
  std::uint64_t integer = 0;
  bool integer_overflow = false;
  // A leading zero must stand alone before a fraction or exponent: 0.5 passes, 01 is an error.
  if (*pos_ == '0') {
    ++pos_;
    if (pos_ != end_ && is_digit(*pos_)) return unexpected(peek_error(syntax::invalid_number));
  } else {
    const char* const digits = pos_;
    for (; pos_ != end_ && is_digit(*pos_); ++pos_) integer = integer * 10 + static_cast<std::uint64_t>(*pos_ - '0');
    // Nineteen digits always fit; of twenty, those up to the largest 64-bit number do (the sum
    // above wrapped around only when they do not).
    const auto count = static_cast<std::size_t>(pos_ - digits);
    // Strings of equal length compare like the numbers they spell, so 18446744073709551615 still
    // fits and 18446744073709551616 does not. After an overflow the wrapped sum is ignored and the
    // number becomes a double.
    if (count > 19) integer_overflow = count > 20 || std::string_view(digits, count) > "18446744073709551615";
  }
  bool is_float = false;
  if (pos_ != end_ && *pos_ == '.') {
    is_float = true;
    ++pos_;
    if (pos_ == end_) return unexpected(error(syntax::eof_value));
    if (!is_digit(*pos_)) return unexpected(peek_error(syntax::invalid_number));
    pos_ = skip_digits(pos_, end_);
  }
  if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
    // An exponent needs at least one digit after its optional sign: "1e+" at the end of the input
    // is an error.
    if (pos_ == end_) return unexpected(error(syntax::eof_value));
    if (!is_digit(*pos_)) return unexpected(peek_error(syntax::invalid_number));
    while (pos_ != end_ && is_digit(*pos_)) ++pos_;
  }
  JsonNumber number;
  // Skipped numbers are only scanned: their range does not matter.
  if (!compute) return number;
  if (!is_float && !integer_overflow) {
    if (!negative) {
      number.kind = JsonNumber::Kind::unsigned_integer;
      number.unsigned_value = integer;
      return number;
    }
    // Negative zero is left to the double below, because an integer cannot hold its sign.
    // Magnitudes above 2^63 go there too.
    if (integer != 0 && integer <= std::uint64_t{1} << 63) {
      number.kind = JsonNumber::Kind::signed_integer;
      // 2^63 does not fit std::int64_t, so it cannot be cast and then negated like the smaller
      // magnitudes; the minimum is returned directly.
      number.signed_value = integer == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                                              : -static_cast<std::int64_t>(integer);
      return number;
    }
  }
  auto value = decimal_to_double(std::string_view(number_start, static_cast<std::size_t>(pos_ - number_start)));
  // Integers too large for 64 bits arrive here as well, so this error is not limited to numbers
  // with a fraction or exponent.
  if (!value) return unexpected(error(syntax::number_out_of_range));
  number.kind = JsonNumber::Kind::floating;
  number.float_value = *value;
  return number;
}

Result<JsonNumber, JsonError> JsonTextSource::read_number(std::string_view expecting) {
  if (peek() != JsonKind::number) return unexpected(invalid_type(expecting));
  return scan_number(true);
}

// --- words ---------------------------------------------------------------------------

Result<bool, JsonError> JsonTextSource::read_bool(std::string_view expecting) {
  if (peek() != JsonKind::boolean) return unexpected(invalid_type(expecting));
  // The first byte settles which word is meant, and expect_word then checks the rest: "txue" fails
  // as a broken "true".
  const bool value = *pos_ == 't';
  if (auto word = expect_word(value ? "true" : "false"); !word) return unexpected(std::move(word).error());
  return value;
}

Result<bool, JsonError> JsonTextSource::read_null() {
  // Any other kind, even the end of the input, gives false with nothing consumed and no error, so
  // the caller can go on to read the value itself.
  if (peek() != JsonKind::null) return false;
  if (auto word = expect_word("null"); !word) return unexpected(std::move(word).error());
  return true;
}

// Describes the value found in place of the expected one. Scalars are consumed first, both to show
// their content and to place the error after them: "abc" at the start of the input reports column
// 5. A malformed scalar returns its own syntax error instead.
JsonError JsonTextSource::invalid_type(std::string_view expecting) {
  switch (peek()) {
    case JsonKind::end:
    case JsonKind::invalid: return unexpected_value_error();
    case JsonKind::null: {
      if (auto word = expect_word("null"); !word) return std::move(word).error();
      return error(invalid_type_message(JsonFound::null(), expecting));
    }
    case JsonKind::boolean: {
      const bool value = *pos_ == 't';
      if (auto word = expect_word(value ? "true" : "false"); !word) return std::move(word).error();
      return error(invalid_type_message(JsonFound::boolean(value), expecting));
    }
    case JsonKind::number: {
      auto number = scan_number(true);
      if (!number) return std::move(number).error();
      switch (number->kind) {
        case JsonNumber::Kind::unsigned_integer:
          return error(invalid_type_message(JsonFound::unsigned_integer(number->unsigned_value), expecting));
        case JsonNumber::Kind::signed_integer:
          return error(invalid_type_message(JsonFound::signed_integer(number->signed_value), expecting));
        case JsonNumber::Kind::floating: break;
      }
      return error(invalid_type_message(JsonFound::floating(number->float_value), expecting));
    }
    case JsonKind::string: {
      auto text = scan_string(true);
      if (!text) return std::move(text).error();
      return error(invalid_type_message(JsonFound::string(*text), expecting));
    }
    // Containers are not read, so the error points at the opening bracket.
    case JsonKind::array: return peek_error(invalid_type_message(JsonFound::sequence(), expecting));
    case JsonKind::object: break;
  }
  return peek_error(invalid_type_message(JsonFound::map(), expecting));
}

// --- containers ----------------------------------------------------------------------

Result<JsonKind, JsonError> JsonTextSource::open(std::string_view expecting) {
  const JsonKind kind = peek();
  if (kind != JsonKind::object && kind != JsonKind::array) return unexpected(invalid_type(expecting));
  if (auto entered = enter(); !entered) return unexpected(std::move(entered).error());
  // The kind tells the caller which walk must follow: next_key for an object, next_element for an
  // array.
  return kind;
}

Result<void, JsonError> JsonTextSource::open_array(std::string_view expecting) {
  if (peek() != JsonKind::array) return unexpected(invalid_type(expecting));
  return enter();
}

// True means an element follows and must be read or skipped before the next call; false means the
// closing bracket has been consumed.
Result<bool, JsonError> JsonTextSource::next_element() {
  const JsonKind kind = peek();
  if (kind == JsonKind::end) return unexpected(peek_error(syntax::eof_list));
  const char c = *pos_;
  if (c == ']') {
    ++pos_;
    --depth_;
    // The state now belongs to the enclosing container, which has just received an entry. In [[]
    // 1] a first_ left true by the empty inner array would let the 1 pass without a comma.
    first_ = false;
    return false;
  }
  // No comma is due yet. Whether the byte here starts a value is left to the read that follows.
  if (first_) {
    first_ = false;
    return true;
  }
  if (c != ',') return unexpected(peek_error(syntax::expected_list_comma));
  ++pos_;
  const JsonKind next = peek();
  if (next == JsonKind::end) return unexpected(peek_error(syntax::eof_value));
  // A bracket straight after the comma gets its own error here, before a value read could report
  // it less precisely.
  if (*pos_ == ']') return unexpected(peek_error(syntax::trailing_comma));
  return true;
}

// Stops on the key's opening quote without reading it, so that next_key can keep the key while
// skip_value only scans it.
Result<bool, JsonError> JsonTextSource::advance_to_key() {
  const JsonKind kind = peek();
  if (kind == JsonKind::end) return unexpected(peek_error(syntax::eof_object));
  const char c = *pos_;
  if (c == '}') {
    ++pos_;
    --depth_;
    first_ = false;
    return false;
  }
  if (first_) {
    first_ = false;
  } else {
    if (c != ',') return unexpected(peek_error(syntax::expected_object_comma));
    ++pos_;
    const JsonKind next = peek();
    if (next == JsonKind::end) return unexpected(peek_error(syntax::eof_value));
    if (*pos_ == '}') return unexpected(peek_error(syntax::trailing_comma));
  }
  // Both paths meet here: the first key and one after a comma must each begin with a quote.
  if (*pos_ != '"') return unexpected(peek_error(syntax::key_must_be_string));
  return true;
}

Result<void, JsonError> JsonTextSource::expect_colon() {
  if (peek() == JsonKind::end) return unexpected(peek_error(syntax::eof_object));
  if (*pos_ != ':') return unexpected(peek_error(syntax::expected_colon));
  ++pos_;
  return {};
}

Result<std::optional<std::string_view>, JsonError> JsonTextSource::next_key() {
  auto more = advance_to_key();
  if (!more) return unexpected(std::move(more).error());
  // An empty optional means the object has closed. It differs from a view of length zero, which is
  // the valid key "".
  if (!*more) return std::optional<std::string_view>();
  auto key = scan_string(true);
  if (!key) return unexpected(std::move(key).error());
  // Consuming the colon does not touch scratch_, so an escaped key is still intact when it is
  // returned.
  if (auto colon = expect_colon(); !colon) return unexpected(std::move(colon).error());
  return std::optional<std::string_view>(*key);
}

// Passes over one value of any kind, checking its syntax but not number ranges, surrogate pairs or
// UTF-8. It leaves scratch_ alone, so a key view from next_key survives skipping that key's value.
Result<void, JsonError> JsonTextSource::skip_value() {
  switch (peek()) {
    case JsonKind::end:
    case JsonKind::invalid: return unexpected(unexpected_value_error());
    case JsonKind::null: return expect_word("null");
    case JsonKind::boolean: return expect_word(*pos_ == 't' ? "true" : "false");
    case JsonKind::number: {
      auto number = scan_number(false);
      if (!number) return unexpected(std::move(number).error());
      return {};
    }
    case JsonKind::string: {
      auto text = scan_string(false);
      if (!text) return unexpected(std::move(text).error());
      return {};
    }
    case JsonKind::array: {
      // Each nested container passes through enter, so overly deep input ends in recursion_limit
      // rather than exhausting the stack.
      if (auto entered = enter(); !entered) return entered;
      for (;;) {
        auto more = next_element();
        if (!more) return unexpected(std::move(more).error());
        if (!*more) return {};
        if (auto element = skip_value(); !element) return element;
      }
    }
    case JsonKind::object: break;
  }
  if (auto entered = enter(); !entered) return entered;
  for (;;) {
    auto more = advance_to_key();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    // The key is scanned only to find its end; repeated keys go unnoticed.
    if (auto key = scan_string(false); !key) return unexpected(std::move(key).error());
    if (auto colon = expect_colon(); !colon) return colon;
    if (auto value = skip_value(); !value) return value;
  }
}

// The count is ignored: the error names the first surplus byte instead.
JsonError JsonTextSource::surplus_error(std::size_t) { return peek_error(syntax::trailing_characters); }

// To be called after the outermost value, since the readers stop right behind what they consumed:
// in "1 2" the 2 is only noticed here.
Result<void, JsonError> JsonTextSource::finish() {
  if (peek() != JsonKind::end) return unexpected(peek_error(syntax::trailing_characters));
  return {};
}

}  // namespace quelt::core
