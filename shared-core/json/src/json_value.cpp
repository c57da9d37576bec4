/*
 * Builds, searches and parses JSON values held in memory. Objects built here keep their members in
 * ascending key order, each key once; JsonValue::object establishes that order and find depends on
 * it. Parsing runs a JsonTextSource through read_tree, with ValueTree telling it how to store the
 * results.
 */
#include "tree_reader.hpp"

#include <quelt/json/json_value.hpp>

#include <algorithm>

namespace quelt::core {

JsonValue::JsonValue(std::int64_t number) {
  // Zero and above are stored unsigned, so 5 has the same form whether it came from a signed or an
  // unsigned source.
  if (number >= 0) {
    data_ = static_cast<std::uint64_t>(number);
  } else {
    data_ = number;
  }
}

namespace json_detail {

// Stores members without sorting or checking them, so the caller must already have them in order
// without duplicates.
struct SortedObject {
  static JsonValue make(JsonValue::Object&& members) {
    JsonValue value;
    value.data_ = std::move(members);
    return value;
  }
};

}  // namespace json_detail

JsonValue JsonValue::object(Object members) {
  const auto by_key = [](const Member& a, const Member& b) { return a.first < b.first; };
  const auto not_ascending = [](const Member& a, const Member& b) { return a.first >= b.first; };
  if (std::adjacent_find(members.begin(), members.end(), not_ascending) == members.end()) {
    // Already in order, each key once.
    return json_detail::SortedObject::make(std::move(members));
  }
  // Stability keeps equal keys in arrival order, which the choice of the last one relies on.
  std::stable_sort(members.begin(), members.end(), by_key);
  // Of equal keys, now adjacent in arrival order, the last one stays.
  auto kept = members.begin();
  for (auto it = members.begin(); it != members.end(); ++it) {
    // From a:1, b:2, a:3 the sort gives a:1, a:3, b:2. Here a:1 is passed over, a:3 and b:2 move
    // forward, and the erase drops the leftover slot.
    if (std::next(it) != members.end() && std::next(it)->first == it->first) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  members.erase(kept, members.end());
  return json_detail::SortedObject::make(std::move(members));
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const Object* members = as_object();
  if (members == nullptr) return nullptr;
  const auto it = std::lower_bound(members->begin(), members->end(), key,
                                   [](const Member& member, std::string_view wanted) { return member.first < wanted; });
  // The search yields the first key not less than the wanted one, which may be a greater key.
  if (it == members->end() || it->first != key) return nullptr;
  return &it->second;
}

namespace {

struct ValueTree {
  using Tree = JsonValue;
  static constexpr bool sorted_keys = true;
  using Array = JsonValue::Array;
  using Object = JsonValue::Object;
  template <typename T>
  static void push(std::vector<JsonValue>& values, T&& value) {
    values.emplace_back(std::forward<T>(value));
  }
  // The reader has put the members in order.
  static void push(std::vector<JsonValue>& values, Object&& members) {
    values.push_back(json_detail::SortedObject::make(std::move(members)));
  }
};

}  // namespace

Result<JsonValue, JsonError> parse_json_value(std::string_view text) {
  JsonTextSource source(text, JsonInput::text);
  auto value = json_detail::read_tree<ValueTree>(source);
  if (!value) return value;
  // A valid value followed by more text is still an error.
  if (auto end = source.finish(); !end) return unexpected(std::move(end).error());
  return value;
}

JsonValue string_list_to_json_value(std::span<const std::string> texts) {
  JsonValue::Array elements;
  elements.reserve(texts.size());
  for (const std::string& text : texts) elements.emplace_back(text);
  return JsonValue(std::move(elements));
}

}  // namespace quelt::core
