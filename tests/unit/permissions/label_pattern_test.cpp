/*
 * Checks the glob matcher for labels: a table of pattern and label pairs goes through
 * LabelPattern::compile and then matches, one test covers a pattern that compile rejects, and one
 * bounds the work for many stars. A malformed bracket is mostly no error but literal text; an
 * unknown class name is one.
 */
#include "permissions/label_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nolva::permissions {
namespace {

// One row is a pattern, a label and whether the pattern covers the whole label: abc against abcd
// is false, since no trailing text may be left over.
struct Case {
  const char* pattern;
  const char* label;
  bool matches;
};

// The classic fnmatch cases (no flags), plus UTF-8 and the rules for '[' without ']'.
const Case kCases[] = {
    {"abc", "abc", true},
    {"abc", "abd", false},
    {"abc", "ab", false},
    {"abc", "abcd", false},
    {"", "", true},
    {"", "a", false},
    {"*", "", true},
    {"*", "abc", true},
    {"*", "a/b", true},
    {"*", ".hidden", true},
    {"a*", "abc", true},
    {"*c", "abc", true},
    {"*b", "abc", false},
    {"a*c", "ac", true},
    {"a*c", "abbbbc", true},
    {"a*c", "abcb", false},
    {"*a*b*", "xaybz", true},
    {"*a*b*", "xbyaz", false},
    {"a**c", "abc", true},
    {"?", "a", true},
    {"?", "", false},
    {"?", "ab", false},
    {"??", "ab", true},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"*?", "", false},
    {"*?", "a", true},
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[a-c]", "b", true},
    {"[a-c]", "d", false},
    {"[!a-c]", "d", true},
    {"[!a-c]", "b", false},
    {"[^abc]", "a", false},
    {"[^abc]", "x", true},
    {"[]]", "]", true},
    {"[]a]", "a", true},
    {"[!]]", "]", false},
    {"[!]]", "a", true},
    {"[]-]", "-", true},
    {"[a-]", "-", true},
    {"[-a]", "-", true},
    {"[z-a]", "m", false},
    {"[\\]]", "]", true},
    {"[\\!a]", "!", true},
    {"[[:alpha:]]", "q", true},
    {"[[:alpha:]]", "7", false},
    {"[[:digit:][:upper:]]", "7", true},
    {"[[:digit:][:upper:]]", "Q", true},
    {"[[:digit:][:upper:]]", "q", false},
    {"[![:space:]]", " ", false},
    {"[[:xdigit:]]", "f", true},
    {"[[:punct:]]", "-", true},
    {"\\*", "*", true},
    {"\\*", "a", false},
    {"\\?", "?", true},
    {"\\[a]", "[a]", true},
    {"\\a", "a", true},
    {"a\\", "a\\", true},
    {"[", "[", true},
    {"[ab", "[ab", true},
    {"[ab", "a", false},
    {"a[", "a[", true},
    {"[!", "[!", true},
    {"main", "Main", false},
    {"[A-Z]*", "main", false},
    {"main-*", "main-2", true},
    {"panel-[0-9]", "panel-7", true},
    {"panel-[0-9]", "panel-x", false},
    {"?", "\xC3\xA9", true},
    {"??", "\xC3\xA9", false},
    {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
    {"caf\xC3\xA9", "caf\xC3\xA9", true},
    {"?", "\xFF", true},
    {"\xFF", "\xFF", true},
    {"\xFF", "\xFE", false},
};

TEST(LabelPattern, FnmatchCases) {
  for (const Case& c : kCases) {
    auto pattern = LabelPattern::compile(c.pattern);
    // Stops the test on a compile failure, because the lines below dereference the result.
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << "pattern \"" << c.pattern << "\", label \"" << c.label << "\"";
    // The source text has to come back unchanged, escapes and unclosed brackets included.
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

// Outer brackets are closed here, so the literal fallback for an unclosed bracket does not apply
// and compile has to fail.
TEST(LabelPattern, UnknownCharacterClassIsAnError) {
  auto pattern = LabelPattern::compile("[[:letter:]]");
  ASSERT_FALSE(pattern);
  // The message must quote the bad class name, so that the faulty part of a longer pattern can be
  // found.
  EXPECT_NE(pattern.error().message.find("letter"), std::string::npos);
}

TEST(LabelPattern, ManyStarsAgainstALongMismatchStaysPolynomial) {
  // Backtracking into every '*' would take about 4000^8 steps here.
  auto pattern = LabelPattern::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  // No b exists in the label, so the mismatch shows only after the stars have had every chance to
  // stretch.
  EXPECT_FALSE(pattern->matches(std::string(4000, 'a')));
  // One b at the end makes it match: eight letters go to the literal a's and the stars absorb the
  // other 3992.
  EXPECT_TRUE(pattern->matches(std::string(4000, 'a') + "b"));
}

}  // namespace
}  // namespace nolva::permissions
