#pragma once

// A set of input units as sorted, disjoint ranges, with a bitmap for the ASCII ones that the matcher tests first.
//
// Units are Unicode scalar values, plus one value per byte for bytes that do not begin well-formed UTF-8
// (kInvalidUnitBase + byte). No literal of an expression names such a unit, but complements such as `[^/]`, `.`
// and `\S` contain them, so a malformed address is still read to its end.

#include <array>
#include <cstdint>
#include <vector>

namespace nolva::regex {

inline constexpr char32_t kLastCodePoint = 0x10FFFF;
inline constexpr char32_t kInvalidUnitBase = 0x110000;
inline constexpr char32_t kLastUnit = kInvalidUnitBase + 0xFF;

struct UnitRange {
  char32_t first;
  char32_t last;
  friend bool operator==(const UnitRange&, const UnitRange&) = default;
};

class CodePointSet {
 public:
  CodePointSet() = default;
  static CodePointSet of(char32_t unit);
  // Any ranges, in any order, overlapping or not.
  static CodePointSet from_ranges(std::vector<UnitRange> ranges);

  // The class escapes, as ECMAScript defines them.
  static CodePointSet digits();            // \d
  static CodePointSet word_characters();   // \w
  static CodePointSet white_space();       // \s: white space and line terminators
  static CodePointSet line_terminators();  // what `.` leaves out
  static CodePointSet everything();        // [^]

  void add(char32_t unit) { add_range(unit, unit); }
  void add_range(char32_t first, char32_t last);
  void add_set(const CodePointSet& other);
  // The complement within all units, invalid-byte units included.
  void negate();
  // Adds the other case of every ASCII letter in the set. Expressions here match canonical ASCII address parts, so
  // ASCII folding is all that ignoring case needs; other scripts compare exactly.
  void add_ascii_case_variants();

  [[nodiscard]] bool contains(char32_t unit) const noexcept {
    if (unit < 128) return ((ascii_[unit >> 6] >> (unit & 63)) & 1) != 0;
    return contains_beyond_ascii(unit);
  }
  [[nodiscard]] bool empty() const noexcept { return ranges_.empty(); }
  [[nodiscard]] const std::vector<UnitRange>& ranges() const noexcept { return ranges_; }

 private:
  void normalise();
  [[nodiscard]] bool contains_beyond_ascii(char32_t unit) const noexcept;

  std::vector<UnitRange> ranges_;
  std::array<std::uint64_t, 2> ascii_{};
};

}  // namespace nolva::regex
