#pragma once

// Reading UTF-8 text as the matcher's units, and the zero-width tests made at a position between two units.
// Decoding never fails: an ill-formed sequence (as the one UTF-8 decoder splits them) is one unit of its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/utf8.hpp"
#include "platform/regex/code_point_set.hpp"
#include "platform/regex/syntax_tree.hpp"

namespace nolva::regex {

// No unit: before the first or after the last.
inline constexpr char32_t kNoUnit = 0xFFFFFFFF;

struct DecodedUnit {
  char32_t value;
  std::uint32_t length;
};

// The unit that begins at byte `at` (< text.size()). An ill-formed sequence is one unit, named by its first byte.
inline DecodedUnit decode_unit(std::string_view text, std::size_t at) noexcept {
  const utf8::Sequence sequence = utf8::sequence_at(text, at);
  if (!sequence.well_formed) return {kInvalidUnitBase + static_cast<unsigned char>(text[at]), sequence.length};
  return {sequence.code_point, sequence.length};
}

// A place between units: its byte offset and the units on either side (kNoUnit at the ends).
struct TextPosition {
  std::size_t offset;
  char32_t before;
  char32_t after;
};

inline bool is_word_unit(char32_t unit) noexcept {
  return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') || unit == '_';
}

inline bool assertion_holds(AssertionKind kind, const TextPosition& at) noexcept {
  switch (kind) {
    case AssertionKind::input_start:
      return at.before == kNoUnit;
    case AssertionKind::input_end:
      return at.after == kNoUnit;
    case AssertionKind::word_boundary:
      return is_word_unit(at.before) != is_word_unit(at.after);
    case AssertionKind::not_word_boundary:
      return is_word_unit(at.before) == is_word_unit(at.after);
  }
  return false;
}

}  // namespace nolva::regex
