#pragma once

// Reads a whole value into a tree (JsonValue or JsonContent) from a text source. The two
// trees differ only in how an object's members are finally held.

#include <quelt/core/json_source.hpp>

#include <string>
#include <utility>

namespace quelt::core::json_detail {

// Shape supplies: Tree, Array, Object, static Tree make(Scalar), static Tree
// make_array(Array&&), static Tree make_object(Object&&).
template <typename Shape, typename Tree = typename Shape::Tree>
Result<Tree, JsonError> read_tree(JsonTextSource& source) {
  switch (source.peek()) {
    case JsonKind::null: {
      auto null = source.read_null();
      if (!null) return unexpected(std::move(null).error());
      return Shape::make(nullptr);
    }
    case JsonKind::boolean: {
      auto flag = source.read_bool("");
      if (!flag) return unexpected(std::move(flag).error());
      return Shape::make(*flag);
    }
    case JsonKind::number: {
      auto number = source.read_number("");
      if (!number) return unexpected(std::move(number).error());
      switch (number->kind) {
        case JsonNumber::Kind::unsigned_integer: return Shape::make(number->unsigned_value);
        case JsonNumber::Kind::signed_integer: return Shape::make(number->signed_value);
        case JsonNumber::Kind::floating: break;
      }
      return Shape::make(number->float_value);
    }
    case JsonKind::string: {
      auto text = source.read_string_view("");
      if (!text) return unexpected(std::move(text).error());
      return Shape::make(std::string(*text));
    }
    case JsonKind::array: {
      if (auto opened = source.open_array(""); !opened) return unexpected(std::move(opened).error());
      typename Shape::Array elements;
      for (;;) {
        auto more = source.next_element();
        if (!more) return unexpected(std::move(more).error());
        if (!*more) return Shape::make_array(std::move(elements));
        auto element = read_tree<Shape>(source);
        if (!element) return unexpected(std::move(element).error());
        elements.push_back(std::move(*element));
      }
    }
    case JsonKind::object: {
      if (auto opened = source.open(""); !opened) return unexpected(std::move(opened).error());
      typename Shape::Object members;
      for (;;) {
        auto key = source.next_key();
        if (!key) return unexpected(std::move(key).error());
        if (!*key) return Shape::make_object(std::move(members));
        std::string name(**key);
        auto value = read_tree<Shape>(source);
        if (!value) return unexpected(std::move(value).error());
        members.emplace_back(std::move(name), std::move(*value));
      }
    }
    case JsonKind::end:
    case JsonKind::invalid: break;
  }
  return unexpected(source.invalid_type(""));
}

}  // namespace quelt::core::json_detail
