#pragma once

/// @file
/// Result and Error: failures carried as values.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace webshell {

/// An error carried as a value. The message is the text that ends up in a
/// report or in the answer to a page.
struct Error {
  std::string message;  ///< whole sentences, without a trailing newline
};

/// Either a value or an Error. std::expected is C++23; this is the small part of
/// it that the framework needs.
template <class T>
class [[nodiscard]] Result {
 public:
  /// A success holding the value.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  /// A failure.
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  /// True on success.
  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  /// ok().
  explicit operator bool() const { return ok(); }

  /// The value; only on success.
  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  /// The value; only on success.
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  /// The value, moved out; only on success.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  /// The value's members; only on success.
  T* operator->() { return &value(); }
  /// The value's members; only on success.
  const T* operator->() const { return &value(); }
  /// The value; only on success.
  T& operator*() & { return value(); }
  /// The value; only on success.
  const T& operator*() const& { return value(); }

  /// The error; only on failure.
  [[nodiscard]] const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

template <>
/// Success, or an Error.
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  ///< success
  /// A failure.
  Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  /// True on success.
  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  /// ok().
  explicit operator bool() const { return ok(); }
  /// The error; only on failure.
  [[nodiscard]] const Error& error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

/// The success of a Result<void>.
inline Result<void> success() { return {}; }

}  // namespace webshell
