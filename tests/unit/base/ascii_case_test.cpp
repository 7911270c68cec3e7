/*
 * Pins down letter folding for A to Z and the three comparisons built around it: equality, prefix
 * and containment, for narrow and wide text. Each table row states all three results for one pair
 * of strings. The first argument is the text searched and the second the part looked for, so
 * swapping them changes the prefix and containment results.
 */
#include "platform/base/ascii_case.hpp"

#include <gtest/gtest.h>

namespace nolva {
namespace {

TEST(AsciiCase, FoldsOnlyTheLettersAToZ) {
  EXPECT_EQ(ascii_lower('A'), 'a');
  EXPECT_EQ(ascii_lower('Z'), 'z');
  EXPECT_EQ(ascii_lower('a'), 'a');
  // "@" and "[" sit directly before "A" and after "Z", so a range check that is off by one fails
  // here.
  EXPECT_EQ(ascii_lower('@'), '@');
  EXPECT_EQ(ascii_lower('['), '[');
  // As a signed char this byte is negative; it has to come back unchanged.
  EXPECT_EQ(ascii_lower(static_cast<char>(0xC4)), static_cast<char>(0xC4));
  EXPECT_EQ(ascii_lower(L'Q'), L'q');
  EXPECT_EQ(ascii_lower(L'\u00C4'), L'\u00C4');
  EXPECT_EQ(ascii_lower(U'M'), U'm');
}

TEST(AsciiCase, NarrowComparisons) {
  const struct {
    std::string_view text;
    std::string_view other;
    bool equal;
    bool starts_with;
    bool contains;
  } cases[] = {
      {"Host-Invoke-Key", "host-invoke-key", true, true, true},
      {"%2E%2e", "%2e%2E", true, true, true},
      {"HTTP://IPC.localhost/x", "http://ipc.", false, true, true},
      {"http://ipc", "http://ipc.", false, false, false},
      {"Content-Type", "TYPE", false, false, true},
      {"Content-Type", "Content_Type", false, false, false},
      {"\xC4", "\xE4", false, false, false},  // Latin-1 capitals are not ASCII letters
      {"", "", true, true, true},
      {"abc", "", false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.text, c.other), c.equal) << c.text << " / " << c.other;
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.other), c.starts_with) << c.text << " / " << c.other;
    EXPECT_EQ(contains_ignoring_ascii_case(c.text, c.other), c.contains) << c.text << " / " << c.other;
  }
}

TEST(AsciiCase, WideComparisons) {
  const struct {
    std::wstring_view text;
    std::wstring_view other;
    bool equal;
    bool starts_with;
    bool contains;
  } cases[] = {
      {L"C:\\Program Files\\EDGE\\application\\1.0", L"\\Edge\\Application\\", false, false, true},
      {L"\\\\?\\unc\\server\\share", L"\\\\?\\UNC\\", false, true, true},
      {L"\\\\?\\UNX\\server", L"\\\\?\\UNC\\", false, false, false},
      {L"Runtime", L"RUNTIME", true, true, true},
      {L"\u00C4", L"\u00E4", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.text, c.other), c.equal);
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.other), c.starts_with);
    EXPECT_EQ(contains_ignoring_ascii_case(c.text, c.other), c.contains);
  }
}

}  // namespace
}  // namespace nolva
