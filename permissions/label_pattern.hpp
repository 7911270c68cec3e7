#pragma once

// Shell-style wildcard patterns for window and web-view labels: `*` (any run of characters, also none), `?` (one
// character), bracket expressions (`[a-z]`, `[!0-9]` or `[^0-9]`, `[[:alpha:]]`, a leading `]` taken literally)
// and `\` escapes. A pattern matches the whole label, case-sensitively, character by character (UTF-8 code
// points; a malformed byte counts as one character that only itself matches). An unterminated `[` is an ordinary
// character. Matching is iterative and takes at most pattern length times label length steps.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::permissions {

class LabelPattern {
 public:
  // Fails only for a bracket expression naming an unknown character class ("[[:foo:]]").
  static Expected<LabelPattern> compile(std::string_view pattern);

  [[nodiscard]] bool matches(std::string_view label) const noexcept;
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  enum class Kind : std::uint8_t { literal, any, star, set };
  struct Element {
    Kind kind = Kind::literal;
    bool negated = false;
    char32_t literal = 0;
    std::uint16_t classes = 0;                          // bit per named character class
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    [[nodiscard]] bool accepts(char32_t c) const noexcept;
  };

  LabelPattern() = default;

  std::string text_;
  std::vector<Element> elements_;
};

}  // namespace nolva::permissions
