#pragma once

#include <optional>

namespace nolva {

// The character a one-letter JSON escape (the letter after the backslash) stands for; none for `u`, which takes
// four hex digits, or for a letter JSON does not know.
[[nodiscard]] constexpr std::optional<char> json_simple_escape(char letter) noexcept {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

}  // namespace nolva
