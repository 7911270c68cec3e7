#pragma once

// Reading UTF-8 text as the matcher's units, and the zero-width tests made at a position between two units.
// Decoding never fails: a byte that does not begin a well-formed sequence is one unit of its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/regex/code_point_set.hpp"
#include "platform/regex/syntax_tree.hpp"

namespace nolva::regex {

// No unit: before the first or after the last.
inline constexpr char32_t kNoUnit = 0xFFFFFFFF;

struct DecodedUnit {
  char32_t value;
  std::uint32_t length;
};

// The unit that begins at byte `at` (< text.size()), by the well-formed byte sequences of Unicode's table 3-7.
inline DecodedUnit decode_unit(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1};
  const DecodedUnit invalid{kInvalidUnitBase + b0, 1};
  const std::size_t left = text.size() - at;
  const auto continuation = [&](std::size_t i, unsigned char low, unsigned char high) {
    return i < left && byte(at + i) >= low && byte(at + i) <= high;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!continuation(1, 0x80, 0xBF)) return invalid;
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(at + 1) & 0x3F)), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned char low = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b0 == 0xED ? 0x9F : 0xBF;
    if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF)) return invalid;
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F)), 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned char low = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b0 == 0xF4 ? 0x8F : 0xBF;
    if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF) || !continuation(3, 0x80, 0xBF)) return invalid;
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) |
                                  (byte(at + 3) & 0x3F)),
            4};
  }
  return invalid;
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
