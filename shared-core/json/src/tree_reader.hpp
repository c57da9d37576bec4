#pragma once

// Reads a whole value into a tree (JsonValue or JsonContent) from a text source. Values wait
// on one stack until their container closes; the container then takes them, each moved once
// and in its final order (a JsonValue object sorts its keys here, keeping the last of a
// repeated key).

#include <quelt/json/json_source.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt::core::json_detail {

static_assert(std::endian::native == std::endian::little, "key prefixes are byte-swapped into big-endian order");

// Shape supplies: Tree, Array, Object, sorted_keys, and static push(values, x) that appends
// a Tree made of a scalar, an Array or an Object.
template <typename Shape>
class TreeReader {
 public:
  using Tree = typename Shape::Tree;

  explicit TreeReader(JsonTextSource& source)
      : source_(source),
        values_(stacks().values),
        keys_(stacks().keys),
        escaped_keys_(stacks().escaped_keys),
        order_(stacks().order),
        prefixes_(stacks().prefixes) {}

  Result<Tree, JsonError> read() {
    auto value = read_value();
    Result<Tree, JsonError> result = value ? Result<Tree, JsonError>(std::move(values_.back()))
                                           : Result<Tree, JsonError>(unexpected(std::move(value).error()));
    values_.clear();
    keys_.clear();
    escaped_keys_.clear();
    // A rare huge document does not keep its room.
    if (values_.capacity() > retained_room) std::vector<Tree>().swap(values_);
    if (keys_.capacity() > retained_room) std::vector<PendingKey>().swap(keys_);
    if (escaped_keys_.capacity() > retained_room) std::string().swap(escaped_keys_);
    return result;
  }

 private:
  Result<void, JsonError> read_value();
  Result<void, JsonError> read_array();
  Result<void, JsonError> read_object();
  // A key waiting for its object to close, not copied yet: a view of the input, or of
  // escaped_keys_ when written with escapes (then the input does not hold its text).
  struct PendingKey {
    const char* text;  // nullptr: in escaped_keys_, at escaped_at
    std::size_t size;
    std::size_t escaped_at;
  };
  void push_key(std::string_view key);
  std::string_view key_at(std::size_t index) const {
    const PendingKey& key = keys_[index];
    return {key.text != nullptr ? key.text : escaped_keys_.data() + key.escaped_at, key.size};
  }
  // The members' order: by key, equal keys in arrival order, only the last of them kept.
  void sort_members(std::size_t key_base, std::size_t count);

  // The stacks keep their room from one document to the next: allocating and freeing them
  // for every document costs more than the reading itself.
  struct Stacks {
    std::vector<Tree> values;
    std::vector<PendingKey> keys;
    std::string escaped_keys;
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> prefixes;  // the first eight bytes of each key, for sorting
  };
  static Stacks& stacks() {
    static thread_local Stacks per_thread;
    return per_thread;
  }
  static constexpr std::size_t retained_room = 16384;

  JsonTextSource& source_;
  std::vector<Tree>& values_;
  std::vector<PendingKey>& keys_;
  std::string& escaped_keys_;
  std::vector<std::uint32_t>& order_;
  std::vector<std::uint64_t>& prefixes_;
};

template <typename Shape>
Result<void, JsonError> TreeReader<Shape>::read_value() {
  switch (source_.peek()) {
    case JsonKind::null: {
      auto null = source_.read_null();
      if (!null) return unexpected(std::move(null).error());
      Shape::push(values_, nullptr);
      return {};
    }
    case JsonKind::boolean: {
      auto flag = source_.read_bool("");
      if (!flag) return unexpected(std::move(flag).error());
      Shape::push(values_, *flag);
      return {};
    }
    case JsonKind::number: {
      auto number = source_.read_number("");
      if (!number) return unexpected(std::move(number).error());
      switch (number->kind) {
        case JsonNumber::Kind::unsigned_integer: Shape::push(values_, number->unsigned_value); break;
        case JsonNumber::Kind::signed_integer: Shape::push(values_, number->signed_value); break;
        case JsonNumber::Kind::floating: Shape::push(values_, number->float_value); break;
      }
      return {};
    }
    case JsonKind::string: {
      auto text = source_.read_string_view("");
      if (!text) return unexpected(std::move(text).error());
      Shape::push(values_, std::string(*text));
      return {};
    }
    case JsonKind::array: return read_array();
    case JsonKind::object: return read_object();
    case JsonKind::end:
    case JsonKind::invalid: break;
  }
  return unexpected(source_.invalid_type(""));
}

template <typename Shape>
Result<void, JsonError> TreeReader<Shape>::read_array() {
  if (auto opened = source_.open_array(""); !opened) return opened;
  const std::size_t base = values_.size();
  for (;;) {
    auto more = source_.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) break;
    if (auto element = read_value(); !element) return element;
  }
  typename Shape::Array elements;
  elements.reserve(values_.size() - base);
  for (std::size_t i = base; i < values_.size(); ++i) elements.push_back(std::move(values_[i]));
  values_.resize(base);
  Shape::push(values_, std::move(elements));
  return {};
}

template <typename Shape>
Result<void, JsonError> TreeReader<Shape>::read_object() {
  if (auto opened = source_.open(""); !opened) return unexpected(std::move(opened).error());
  const std::size_t base = values_.size();
  const std::size_t key_base = keys_.size();
  const std::size_t escaped_base = escaped_keys_.size();
  for (;;) {
    auto key = source_.next_key();
    if (!key) return unexpected(std::move(key).error());
    if (!*key) break;
    push_key(**key);
    if (auto value = read_value(); !value) return value;
  }
  const std::size_t count = values_.size() - base;
  typename Shape::Object members;
  if constexpr (Shape::sorted_keys) {
    sort_members(key_base, count);
    members.reserve(order_.size());
    for (const std::uint32_t i : order_) {
      members.emplace_back(key_at(key_base + i), std::move(values_[base + i]));
    }
  } else {
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      members.emplace_back(key_at(key_base + i), std::move(values_[base + i]));
    }
  }
  keys_.resize(key_base);
  escaped_keys_.resize(escaped_base);
  values_.resize(base);
  Shape::push(values_, std::move(members));
  return {};
}

template <typename Shape>
void TreeReader<Shape>::push_key(std::string_view key) {
  if (source_.in_input(key)) {
    keys_.push_back(PendingKey{key.data(), key.size(), 0});
    return;
  }
  keys_.push_back(PendingKey{nullptr, key.size(), escaped_keys_.size()});
  escaped_keys_.append(key);
}

template <typename Shape>
void TreeReader<Shape>::sort_members(std::size_t key_base, std::size_t count) {
  order_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order_[i] = i;
  // Keys often arrive in order already, from a writer that sorts them: then nothing moves.
  std::size_t ascending = 1;
  while (ascending < count && key_at(key_base + ascending - 1) < key_at(key_base + ascending)) ++ascending;
  if (ascending >= count) return;
  prefixes_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Keys mostly differ within their first eight bytes: compare those as one number.
    // Read as a big-endian number: its order is the bytes' order, a shorter key zero-padded.
    const std::string_view key = key_at(key_base + i);
    std::uint64_t prefix = 0;
    std::memcpy(&prefix, key.data(), std::min<std::size_t>(key.size(), sizeof prefix));
    prefixes_[i] = __builtin_bswap64(prefix);
  }
  const auto before = [this, key_base](std::uint32_t a, std::uint32_t b) {
    if (prefixes_[a] != prefixes_[b]) return prefixes_[a] < prefixes_[b];
    const int by_key = key_at(key_base + a).compare(key_at(key_base + b));
    return by_key != 0 ? by_key < 0 : a < b;
  };
  if (count <= 24) {
    // Objects are small: an insertion sort of indices beats moving members around.
    for (std::size_t i = 1; i < count; ++i) {
      const std::uint32_t index = order_[i];
      std::size_t j = i;
      for (; j > 0 && before(index, order_[j - 1]); --j) order_[j] = order_[j - 1];
      order_[j] = index;
    }
  } else {
    std::sort(order_.begin(), order_.end(), before);
  }
  const auto same_key = [this, key_base](std::uint32_t a, std::uint32_t b) {
    return key_at(key_base + a) == key_at(key_base + b);
  };
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && same_key(order_[i], order_[i + 1])) continue;
    order_[kept++] = order_[i];
  }
  order_.resize(kept);
}

template <typename Shape>
Result<typename Shape::Tree, JsonError> read_tree(JsonTextSource& source) {
  return TreeReader<Shape>(source).read();
}

}  // namespace quelt::core::json_detail
