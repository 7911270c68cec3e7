/*
 * Carries either a result or an error out of a fallible call. An error travels wrapped in
 * Unexpected, whose separate type lets a return statement choose the error state even if T and E
 * are the same. Callers test has_value() or the bool conversion before they read value() or
 * error(), and assertions check that they did. The void form has no value to store and keeps an
 * error beside a flag.
 */
#pragma once

// A small subset of std::expected. libstdc++ 12 offers std::expected only to C++23 compilers that clang 14 (our
// fuzzing compiler) is not, so we keep our own, with the same member names, until both toolchains move on.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/base/error.hpp"

namespace nolva {

template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  [[nodiscard]] E& error() & noexcept { return error_; }
  [[nodiscard]] E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// Shorthand for the common case: `return fail("text");`
inline Unexpected<Error> fail(std::string message) { return Unexpected<Error>(Error(std::move(message))); }

template <class T, class E = Error>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  // Default construction means success with a default value, not an empty or failed state.
  Expected()
    requires std::is_default_constructible_v<T>
      : state_(std::in_place_index<0>) {}
  // The exclusions stop this greedy template from taking over copies, moves and Unexpected
  // arguments.
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Expected> &&
             !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>)
  Expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
  Expected(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error).error()) {}

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // The comma runs the check before the access. With assertions compiled out, std::get still
  // throws on the wrong alternative.
  [[nodiscard]] T& value() & { return check_value(), std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return check_value(), std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return check_value(), std::get<0>(std::move(state_)); }
  [[nodiscard]] E& error() & { return check_error(), std::get<1>(state_); }
  [[nodiscard]] const E& error() const& { return check_error(), std::get<1>(state_); }
  [[nodiscard]] E&& error() && { return check_error(), std::get<1>(std::move(state_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const& {
    // The stored value is copied, and the fallback argument has been evaluated even when it is not
    // used.
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  void check_value() const { assert(has_value() && "Expected holds an error"); }
  void check_error() const { assert(!has_value() && "Expected holds a value"); }

  // Accessed by index rather than by type, which stays unambiguous when T and E are the same type.
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
  Expected(Unexpected<G> error) : error_(std::move(error).error()), failed_(true) {}

  [[nodiscard]] bool has_value() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const { assert(has_value()); }
  [[nodiscard]] const E& error() const& { return assert(failed_), error_; }
  [[nodiscard]] E&& error() && { return assert(failed_), std::move(error_); }

 private:
  // Default-constructed on success, so E needs a default constructor here; failed_ alone decides,
  // and an error with empty text still counts as one.
  E error_{};
  bool failed_ = false;
};

}  // namespace nolva
