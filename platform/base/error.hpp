#pragma once

#include <string>
#include <utility>

namespace nolva {

// The error value of every fallible operation: a diagnostic text, complete as it stands.
struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}

  [[nodiscard]] const std::string& text() const noexcept { return message; }

  // The same failure seen one level up: "<context><this message>".
  [[nodiscard]] Error prefixed(std::string_view context) const {
    return Error(std::string(context) + message);
  }
};

}  // namespace nolva
