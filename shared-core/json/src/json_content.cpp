/*
 * Builds a JSON tree in memory, then either converts it to a JsonValue or replays it through
 * JsonContentSource. The source keeps a pointer to the value due next and a stack of open
 * containers, each with the index of its next entry. Opening a container pushes a frame, next_key
 * or next_element makes an entry's value due, and a read consumes it. Texts are moved out of the
 * tree or viewed in place, so the tree must outlive the source and can be replayed only once.
 */
#include "tree_reader.hpp"

#include <quelt/json/json_content.hpp>
#include <quelt/json/json_source.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace quelt::core {

namespace {

struct ContentTree {
  using Tree = JsonContent;
  static constexpr bool sorted_keys = false;
  using Array = JsonContent::Array;
  using Object = JsonContent::Object;
  template <typename T>
  static void push(std::vector<JsonContent>& values, T&& value) {
    // Names the variant alternative by the argument's own type, so no converting choice is made: a
    // std::uint64_t stays unsigned and a bool stays a bool. An rvalue text is moved in.
    values.emplace_back().data.emplace<std::decay_t<T>>(std::forward<T>(value));
  }
};

JsonFound found_of(const JsonContent& value) {
  // The case numbers are the positions of the alternatives in JsonContent::Data. Reordering that
  // variant means changing this switch, the one in json_value_from_content and the one in peek
  // together.
  switch (value.data.index()) {
    case 0: return JsonFound::null();
    case 1: return JsonFound::boolean(std::get<bool>(value.data));
    case 2: return JsonFound::unsigned_integer(std::get<std::uint64_t>(value.data));
    case 3: return JsonFound::signed_integer(std::get<std::int64_t>(value.data));
    case 4: return JsonFound::floating(std::get<double>(value.data));
    case 5: return JsonFound::string(std::get<std::string>(value.data));
    case 6: return JsonFound::sequence();
    default: return JsonFound::map();
  }
}

}  // namespace

Result<JsonContent, JsonError> buffer_json_content(JsonTextSource& source) {
  return json_detail::read_tree<ContentTree>(source);
}

Result<JsonContent, JsonError> parse_json_content(std::string_view text) {
  JsonTextSource source(text, JsonInput::text);
  auto content = buffer_json_content(source);
  if (!content) return content;
  // buffer_json_content makes no end check itself, so it also serves for a value in the middle of
  // a document; a whole document needs this one.
  if (auto end = source.finish(); !end) return unexpected(std::move(end).error());
  return content;
}

Result<JsonValue, JsonError> json_value_from_content(JsonContent content) {
  switch (content.data.index()) {
    case 0: return JsonValue(nullptr);
    case 1: return JsonValue(std::get<bool>(content.data));
    case 2: return JsonValue(std::get<std::uint64_t>(content.data));
    case 3: return JsonValue(std::get<std::int64_t>(content.data));
    case 4: return JsonValue(std::get<double>(content.data));
    case 5: return JsonValue(std::move(std::get<std::string>(content.data)));
    case 6: {
      JsonValue::Array values;
      values.reserve(std::get<JsonContent::Array>(content.data).size());
      // Each nesting level of arrays or objects costs one recursive call. The first failing child
      // ends the conversion, and its error is passed up unchanged.
      for (JsonContent& element : std::get<JsonContent::Array>(content.data)) {
        auto value = json_value_from_content(std::move(element));
        if (!value) return value;
        values.push_back(std::move(*value));
      }
      return JsonValue(std::move(values));
    }
    default: break;
  }
  JsonValue::Object members;
  members.reserve(std::get<JsonContent::Object>(content.data).size());
  for (JsonContent::Member& member : std::get<JsonContent::Object>(content.data)) {
    auto value = json_value_from_content(std::move(member.second));
    if (!value) return value;
    members.emplace_back(std::move(member.first), std::move(*value));
  }
  const auto by_key = [](const JsonValue::Member& a, const JsonValue::Member& b) { return a.first < b.first; };
  // Sorting puts equal keys side by side for adjacent_find. The check must come before
  // JsonValue::object, which would silently keep only the last of them. With keys b, a, b, a the
  // error names a, the first repeat in byte order rather than in reading order.
  std::sort(members.begin(), members.end(), by_key);
  const auto same_key = [](const JsonValue::Member& a, const JsonValue::Member& b) { return a.first == b.first; };
  if (auto repeated = std::adjacent_find(members.begin(), members.end(), same_key); repeated != members.end()) {
    return unexpected(JsonError{duplicate_field_message(repeated->first)});
  }
  return JsonValue::object(std::move(members));
}

// --- JsonContentSource ---------------------------------------------------------------

JsonContent* JsonContentSource::take() {
  JsonContent* value = current_;
  // Only the pointer is cleared; the value stays in the tree, so the returned pointer remains
  // usable. Until next_key or next_element sets another value, peek reports end.
  current_ = nullptr;
  return value;
}

JsonKind JsonContentSource::peek() {
  if (current_ == nullptr) return JsonKind::end;
  switch (current_->data.index()) {
    case 0: return JsonKind::null;
    case 1: return JsonKind::boolean;
    case 2:
    case 3:
    case 4: return JsonKind::number;
    case 5: return JsonKind::string;
    case 6: return JsonKind::array;
    default: return JsonKind::object;
  }
}

JsonError JsonContentSource::error(std::string_view message) const { return JsonError{std::string(message), 0, 0}; }

JsonError JsonContentSource::invalid_type(std::string_view expecting) {
  // With nothing due there is no value to name, and found_of would have nothing to look at.
  // Otherwise the offending value is consumed by the error.
  if (current_ == nullptr) return error(json_syntax::eof_value);
  return error(invalid_type_message(found_of(*take()), expecting));
}

Result<void, JsonError> JsonContentSource::read_string(std::string& out, std::string_view expecting) {
  if (peek() != JsonKind::string) return unexpected(invalid_type(expecting));
  out = std::move(std::get<std::string>(take()->data));
  return {};
}

Result<std::string_view, JsonError> JsonContentSource::read_string_view(std::string_view expecting) {
  if (peek() != JsonKind::string) return unexpected(invalid_type(expecting));
  // The view points into the tree: unlike read_string, nothing is moved out, so the text lasts as
  // long as its node is left unchanged.
  return std::string_view(std::get<std::string>(take()->data));
}

Result<bool, JsonError> JsonContentSource::read_bool(std::string_view expecting) {
  if (peek() != JsonKind::boolean) return unexpected(invalid_type(expecting));
  return std::get<bool>(take()->data);
}

Result<JsonNumber, JsonError> JsonContentSource::read_number(std::string_view expecting) {
  if (peek() != JsonKind::number) return unexpected(invalid_type(expecting));
  const JsonContent::Data& data = take()->data;
  JsonNumber number;
  if (const auto* unsigned_value = std::get_if<std::uint64_t>(&data)) {
    number.kind = JsonNumber::Kind::unsigned_integer;
    number.unsigned_value = *unsigned_value;
  } else if (const auto* signed_value = std::get_if<std::int64_t>(&data)) {
    number.kind = JsonNumber::Kind::signed_integer;
    number.signed_value = *signed_value;
  } else {
    number.kind = JsonNumber::Kind::floating;
    number.float_value = std::get<double>(data);
  }
  return number;
}

Result<bool, JsonError> JsonContentSource::read_null() {
  if (peek() != JsonKind::null) return false;
  take();
  return true;
}

Result<JsonKind, JsonError> JsonContentSource::open(std::string_view expecting) {
  const JsonKind kind = peek();
  if (kind != JsonKind::object && kind != JsonKind::array) return unexpected(invalid_type(expecting));
  // Taking the container leaves nothing due until its first entry is asked for. The caller must go
  // on with next_key for an object and next_element for an array, since each fetches its own
  // alternative with std::get, which throws on the other.
  frames_.push_back(Frame{take(), 0});
  return kind;
}

Result<void, JsonError> JsonContentSource::open_array(std::string_view expecting) {
  if (peek() != JsonKind::array) return unexpected(invalid_type(expecting));
  frames_.push_back(Frame{take(), 0});
  return {};
}

Result<std::optional<std::string_view>, JsonError> JsonContentSource::next_key() {
  Frame& frame = frames_.back();
  auto& members = std::get<JsonContent::Object>(frame.container->data);
  current_ = nullptr;  // an entry's value that was not read is dropped
  // For {"a":1} the first call returns a and moves next to 1; the second finds 1 == size, pops the
  // frame and returns none. The enclosing container is then on top again, and a further call
  // continues there.
  if (frame.next == members.size()) {
    frames_.pop_back();
    return std::optional<std::string_view>();
  }
  JsonContent::Member& member = members[frame.next++];
  current_ = &member.second;
  return std::optional<std::string_view>(member.first);
}

Result<bool, JsonError> JsonContentSource::next_element() {
  Frame& frame = frames_.back();
  auto& elements = std::get<JsonContent::Array>(frame.container->data);
  current_ = nullptr;
  if (frame.next == elements.size()) {
    frames_.pop_back();
    return false;
  }
  current_ = &elements[frame.next++];
  return true;
}

Result<void, JsonError> JsonContentSource::skip_value() {
  // Dropping the pointer skips a whole subtree at once, as nothing inside it has to be scanned.
  take();
  return {};
}

JsonError JsonContentSource::surplus_error(std::size_t declared) {
  const Frame& frame = frames_.back();
  // Counts the whole array, including entries already read: with 2 declared and 4 present, the
  // message gets 4 and "2 elements in sequence". The frame is still open because next_element pops
  // it only at the end.
  const std::size_t total = std::get<JsonContent::Array>(frame.container->data).size();
  std::string expecting = std::to_string(declared);
  expecting.append(declared == 1 ? " element in sequence" : " elements in sequence");
  return error(invalid_length_message(total, expecting));
}

}  // namespace quelt::core
