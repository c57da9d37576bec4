#pragma once

// The two places a record reader reads from. Both offer the same operations, so one record
// description (json_read.hpp) reads from either:
//   JsonTextSource     JSON text or bytes, streamed in one pass; errors carry line and column;
//   JsonContentSource  a buffered JsonContent, consumed (texts move out); errors carry no
//                      position.
// Operations that want a value of one kind take the expecting text of the invalid-type error
// they give for any other kind. Every read consumes one value.

#include <quelt/base/result.hpp>
#include <quelt/json/json_content.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_number.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {

// What kind of value comes next. Text sources name a kind by its first byte (a value that
// turns out malformed fails when read); end: no value left.
enum class JsonKind : std::uint8_t { end, null, boolean, number, string, array, object, invalid };

// Text input is taken as valid UTF-8; bytes input (a server reply body) has its kept texts
// and keys checked. Values that are skipped are only scanned.
enum class JsonInput : std::uint8_t { text, bytes };

// Arrays and objects nest at most this deep; opening one more level fails.
inline constexpr std::uint32_t json_max_depth = 127;

class JsonTextSource {
 public:
  explicit JsonTextSource(std::string_view input, JsonInput kind = JsonInput::text)
      : begin_(input.data()), pos_(input.data()), end_(input.data() + input.size()), input_(kind) {}

  // Skips white space.
  JsonKind peek() {
    // Most values follow their separator directly: no white space to skip.
    if (pos_ != end_ && static_cast<unsigned char>(*pos_) > ' ') return kind_of(*pos_);
    skip_white_space();
    if (pos_ == end_) return JsonKind::end;
    return kind_of(*pos_);
  }

  Result<void, JsonError> read_string(std::string& out, std::string_view expecting);
  // The text stays valid until the next operation.
  Result<std::string_view, JsonError> read_string_view(std::string_view expecting);
  Result<bool, JsonError> read_bool(std::string_view expecting);
  Result<JsonNumber, JsonError> read_number(std::string_view expecting);
  // true: a null was read; false: another value follows, still unread.
  Result<bool, JsonError> read_null();

  // Opens an object or an array and says which; any other value is the invalid-type error.
  Result<JsonKind, JsonError> open(std::string_view expecting);
  Result<void, JsonError> open_array(std::string_view expecting);
  // The next key of the open object (its value is due next), or none once the object closed.
  // The key stays valid until the next operation.
  Result<std::optional<std::string_view>, JsonError> next_key();
  // Whether the open array has another element (due next); false once the array closed.
  Result<bool, JsonError> next_element();
  Result<void, JsonError> skip_value();
  // Whether a text or key just read is part of the input (written without escapes), so stays
  // valid for as long as the input does.
  bool in_input(std::string_view text) const {
    return std::less_equal<>()(begin_, text.data()) && std::less_equal<>()(text.data(), end_);
  }

  // The error for a value found beyond a record's declared keys in the array form, called
  // when next_element said one follows.
  JsonError surplus_error(std::size_t declared);
  // The invalid-type error for the value due next (scalars are read to be named).
  JsonError invalid_type(std::string_view expecting);
  // An error at the current position: after the last byte consumed.
  JsonError error(std::string_view message) const;

  // After the document: only white space may follow.
  Result<void, JsonError> finish();

 private:
  void skip_white_space();
  JsonError error_at(const char* at, std::string_view message) const;
  JsonError peek_error(std::string_view message) const;  // including the byte looked at
  Result<std::string_view, JsonError> scan_string(bool keep);
  Result<void, JsonError> parse_escape(bool keep);
  Result<JsonNumber, JsonError> scan_number(bool compute);
  Result<void, JsonError> expect_word(std::string_view word);
  Result<bool, JsonError> advance_to_key();  // true: at the next key's opening quote
  Result<void, JsonError> expect_colon();
  Result<void, JsonError> enter();
  JsonError unexpected_value_error();

  static JsonKind kind_of(char first) {
    switch (first) {
      case '"': return JsonKind::string;
      case '{': return JsonKind::object;
      case '[': return JsonKind::array;
      case 't':
      case 'f': return JsonKind::boolean;
      case 'n': return JsonKind::null;
      default: return first == '-' || (first >= '0' && first <= '9') ? JsonKind::number : JsonKind::invalid;
    }
  }

  const char* begin_;
  const char* pos_;
  const char* end_;
  JsonInput input_;
  std::uint32_t depth_ = 0;
  bool first_ = false;   // the container just opened has not been asked for its first entry
  std::string scratch_;  // texts with escapes, resolved
};

class JsonContentSource {
 public:
  explicit JsonContentSource(JsonContent& content) : current_(&content) {}

  JsonKind peek();

  Result<void, JsonError> read_string(std::string& out, std::string_view expecting);
  Result<std::string_view, JsonError> read_string_view(std::string_view expecting);
  Result<bool, JsonError> read_bool(std::string_view expecting);
  Result<JsonNumber, JsonError> read_number(std::string_view expecting);
  Result<bool, JsonError> read_null();

  Result<JsonKind, JsonError> open(std::string_view expecting);
  Result<void, JsonError> open_array(std::string_view expecting);
  Result<std::optional<std::string_view>, JsonError> next_key();
  Result<bool, JsonError> next_element();
  Result<void, JsonError> skip_value();

  // The invalid-length error naming every value of the array and the declared count
  // ("N elements in sequence").
  JsonError surplus_error(std::size_t declared);
  JsonError invalid_type(std::string_view expecting);
  JsonError error(std::string_view message) const;

 private:
  struct Frame {
    JsonContent* container;
    std::size_t next;
  };
  JsonContent* take();  // the value due next, now consumed

  std::vector<Frame> frames_;
  JsonContent* current_;  // the value due next, or nullptr
};

}  // namespace quelt::core
