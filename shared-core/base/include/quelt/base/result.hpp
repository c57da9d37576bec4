/*
 * Stores the outcome in a variant, with the value at index 0 and the error at index 1, or for void
 * in an optional error whose absence means success. Errors enter through unexpected(), whose
 * wrapper type tells them apart from values during construction. Callers test has_value() before
 * reading, since the accessors check the side and end in bad_result_access() when it is the wrong
 * one.
 */
#pragma once

// Result<T, E>: a value or an error, with the surface of std::expected (which g++ 12 and
// emscripten's libc++ lack). The core builds without exceptions, so reading the wrong side
// is a programming fault and aborts. Result<T> carries a CoreError (quelt/engine/core_error.hpp).

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quelt::core {

template <typename E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  E&& error() && { return std::move(error_); }
  const E& error() const& { return error_; }

 private:
  E error_;
};

// Decaying the type makes the wrapper own its error: an lvalue argument is copied in, not held by
// reference.
template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

namespace detail {
[[noreturn]] inline void bad_result_access() { std::abort(); }
}  // namespace detail

// Only declared here, so code that instantiates a Result with the default error type needs the
// full definition first.
class CoreError;

template <typename T, typename E = CoreError>
class [[nodiscard]] Result;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // The conditions keep this greedy template away from Result and Unexpected<E> arguments, which
  // belong to the copy, move and error constructors. The default U = T lets a braced initialiser
  // build the value.
  template <typename U = T,
            typename = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                                        !std::is_same_v<std::decay_t<U>, Unexpected<E>>>>
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT: implicit like expected
  // G may differ from E as long as E can be built from it. Calling error() on the moved wrapper
  // picks the rvalue overload, so move-only errors work.
  template <typename G>
  Result(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error).error()) {}  // NOLINT

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return checked_value(); }
  // The cast only reuses the checked accessor; the reference goes out const again and nothing is
  // written.
  const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
  // Gives a reference into this Result, so the value must be moved out before a temporary Result
  // dies. Afterwards has_value() is still true, with a moved-from value inside.
  T&& value() && { return std::move(checked_value()); }
  E& error() & { return checked_error(); }
  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E&& error() && { return std::move(checked_error()); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(value()); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <typename U>
  T value_or(U&& fallback) const& {
    // Copies the held value, so T must be copyable; this is the one value read that does not abort
    // on an error.
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  T& checked_value() {
    if (!has_value()) detail::bad_result_access();
    return std::get<0>(state_);
  }
  E& checked_error() {
    if (has_value()) detail::bad_result_access();
    return std::get<1>(state_);
  }

  std::variant<T, E> state_;
};

// Result<void, E>: success carries nothing.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // A default-constructed void Result is a success, whereas the general form has no default
  // constructor.
  Result() = default;
  template <typename G>
  Result(Unexpected<G> error) : error_(std::in_place, std::move(error).error()) {}  // NOLINT

  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const {
    if (error_) detail::bad_result_access();
  }
  E& error() & { return checked_error(); }
  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E&& error() && { return std::move(checked_error()); }

 private:
  E& checked_error() {
    if (!error_) detail::bad_result_access();
    return *error_;
  }

  std::optional<E> error_;
};

}  // namespace quelt::core
