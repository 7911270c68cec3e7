#include "permissions/identifier_code_points.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace nolva::permissions {
namespace {

// Code points chosen at the edges of the two classes, where a rule by general category alone would go wrong.
TEST(IdentifierCodePoints, StartAndPartFollowTheUnicodeIdentifierClasses) {
  struct Case {
    char32_t code_point;
    bool start;
    bool part;
  };
  const Case cases[] = {
      {U'a', true, true},      {U'Z', true, true},       {U'$', true, true},
      {U'_', true, true},      {U'0', false, true},      {U'-', false, false},
      {U' ', false, false},    {0x00A0, false, false},    // no-break space
      {0x00AA, true, true},    {0x00B7, false, true},     // feminine ordinal; middle dot (Other_ID_Continue)
      {0x00D7, false, false},  {0x00E9, true, true},      // multiplication sign; e with acute
      {0x0301, false, true},   {0x0660, false, true},     // combining acute; Arabic-Indic zero
      {0x1885, true, true},    {0x2118, true, true},      // Mongolian baluda, script P (Other_ID_Start)
      {0x212E, true, true},    {0x309B, true, true},      // estimated; voiced sound mark (Other_ID_Start)
      {0x200C, false, true},   {0x200D, false, true},     // zero-width non-joiner and joiner
      {0x2E2F, false, false},  {0x3400, true, true},      // vertical tilde (letter, but pattern syntax); CJK
      {0xFF10, false, true},   {0xFFFD, false, false},    // fullwidth zero; replacement character
      {0x1F6B2, false, false}, {0x2F800, true, true},     // bicycle; CJK compatibility ideograph
      {0xE0100, false, true},  {0x10FFFF, false, false},  // variation selector 17; last code point
      {0x0378, false, false},  {0x0000, false, false},    // unassigned; NUL
  };
  for (const Case& c : cases) {
    char label[16];
    std::snprintf(label, sizeof(label), "U+%04X", static_cast<unsigned>(c.code_point));
    EXPECT_EQ(is_identifier_start(c.code_point), c.start) << label;
    EXPECT_EQ(is_identifier_part(c.code_point), c.part) << label;
  }
}

// The table against the totals the Unicode 15.0 data file states for each property; a start code point that is
// not also a part would mean a row of the wrong class.
TEST(IdentifierCodePoints, ClassSizesMatchTheUnicodeData) {
  std::size_t starts = 0;
  std::size_t parts = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool start = is_identifier_start(c);
    const bool part = is_identifier_part(c);
    starts += start ? 1 : 0;
    parts += part ? 1 : 0;
    ASSERT_TRUE(!start || part) << static_cast<unsigned>(c);
  }
  EXPECT_EQ(starts, 136345u + 2u) << "ID_Start, plus '$' and '_'";
  EXPECT_EQ(parts, 139482u + 3u) << "ID_Continue, plus '$', U+200C and U+200D";
}

}  // namespace
}  // namespace nolva::permissions
