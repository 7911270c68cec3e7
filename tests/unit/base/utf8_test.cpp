#include "platform/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nolva::utf8 {
namespace {

// How the Encoding standard's UTF-8 decoder splits ill-formed input: each expected list is the byte length of
// every sequence in order, written from the standard's rule (a lead byte, then as many continuation bytes as
// fall in the ranges it allows; the first byte outside them ends the sequence and starts the next).
struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::uint32_t> lengths;
  std::size_t replacements;
};

const std::vector<Case> kCases = {
    {"ASCII and a well-formed four-byte sequence", "a\xF0\x9F\x98\x80", {1, 4}, 0},
    {"overlong three-byte form: E0 takes A0..BF only", "\xE0\x80\x80", {1, 1, 1}, 3},
    {"encoded surrogate: ED takes 80..9F only", "\xED\xA0\x80", {1, 1, 1}, 3},
    {"past U+10FFFF: F4 takes 80..8F only", "\xF4\x90\x80\x80", {1, 1, 1, 1}, 4},
    {"a cut three-byte sequence then ASCII", "\xE2\x82x", {2, 1}, 1},
    {"a cut four-byte sequence at the end", "\xF0\x9F\x98", {3}, 1},
    {"lone continuation bytes", "\x80\xBF", {1, 1}, 2},
    {"bytes that never begin a sequence", "\xC0\xC1\xF5\xFF", {1, 1, 1, 1}, 4},
    {"overlong two-byte form", "\xC0\xAF", {1, 1}, 2},
    {"a lead byte cut by another lead byte", "\xC3\xC3\xA9", {1, 2}, 1},
};

TEST(Utf8, SplitsIllFormedInputByTheEncodingStandardsRule) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> lengths;
    for (std::size_t at = 0; at < c.bytes.size();) {
      const auto sequence = sequence_at(c.bytes, at);
      lengths.push_back(sequence.length);
      at += sequence.length;
    }
    EXPECT_EQ(lengths, c.lengths);

    std::size_t replacements = 0;
    std::string decoded;
    const bool well_formed = decode(c.bytes, [&](char32_t code_point) {
      if (code_point == kReplacementCharacter) ++replacements;
      append(decoded, code_point);
    });
    EXPECT_EQ(replacements, c.replacements);
    EXPECT_EQ(well_formed, c.replacements == 0);
    EXPECT_EQ(is_valid(c.bytes), c.replacements == 0);
    EXPECT_EQ(to_valid(c.bytes), decoded);
    EXPECT_TRUE(is_valid(decoded));
  }
}

TEST(Utf8, DecodesAndEncodesEveryLengthAtItsBounds) {
  for (const char32_t code_point :
       {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string bytes;
    append(bytes, code_point);
    const auto sequence = sequence_at(bytes, 0);
    EXPECT_TRUE(sequence.well_formed) << std::hex << static_cast<std::uint32_t>(code_point);
    EXPECT_EQ(sequence.code_point, code_point);
    EXPECT_EQ(sequence.length, bytes.size());
  }
}

}  // namespace
}  // namespace nolva::utf8
