#include "platform/regex/regular_expression.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace nolva::regex {
namespace {

// The case table, checked against the script engine's RegExp by the differential test.
nlohmann::json load_cases() {
  // Exceptions are switched off, so a missing or malformed file gives a discarded value, which the
  // is_object() assertion in each table test catches.
  std::ifstream file(NOLVA_REGEX_CASES);
  return nlohmann::json::parse(file, nullptr, false);
}

// Gives "no match" for an empty optional, "[]" for a match of a pattern without groups, and "null"
// for a group that took no part. A first group at 0 to 1 followed by an unused one prints as "[[0,
// 1], null]".
std::string describe(const std::optional<Captures>& captures) {
  if (!captures) return "no match";
  std::string out = "[";
  for (const auto& span : *captures) {
    // Before the first entry the text is just "[", so a size above 1 means that a separator is
    // due.
    if (out.size() > 1) out += ", ";
    out += span ? "[" + std::to_string(span->begin) + ", " + std::to_string(span->end) + "]" : "null";
  }
  return out + "]";
}

// A null in the table means no match, while an empty array means a match without groups; the two
// must stay distinct.
std::optional<Captures> expected_captures(const nlohmann::json& groups) {
  if (groups.is_null()) return std::nullopt;
  Captures out;
  for (const nlohmann::json& g : groups) {
    if (g.is_null()) {
      // Adds an empty optional, which stands for a group that took no part in the match.
      out.emplace_back();
    } else {
      out.push_back(Span{g.at(0).get<std::size_t>(), g.at(1).get<std::size_t>()});
    }
  }
  return out;
}

TEST(RegularExpression, MatchesTheCaseTable) {
  const nlohmann::json cases = load_cases();
  ASSERT_TRUE(cases.is_object()) << "cannot read " << NOLVA_REGEX_CASES;
  // A floor on the row count keeps an emptied or cut-down table from passing just because the loop
  // had nothing to do.
  ASSERT_GT(cases.at("matches").size(), 100u);
  for (const nlohmann::json& c : cases.at("matches")) {
    const std::string pattern = c.at("pattern").get<std::string>();
    const std::string input = c.at("input").get<std::string>();
    const std::string what = "/" + pattern + "/" + c.value("flags", std::string()) + " on \"" + input + "\"";
    // Only the exact flag text "i" turns on case folding; an absent flag counts as case-sensitive.
    const auto expression = RegularExpression::compile(pattern, c.value("flags", std::string()) == "i");
    // Must be an ASSERT, since the lines below dereference the compiled expression.
    ASSERT_TRUE(expression) << what << ": " << expression.error().message;
    const std::optional<Captures> expected = expected_captures(c.at("groups"));
    const std::optional<Captures> got = expression->match(input);
    EXPECT_EQ(describe(got), describe(expected)) << what;
    // test() has to give the same verdict as match() for each row.
    EXPECT_EQ(expression->test(input), expected.has_value()) << what;
    if (expected) {
      // Groups that took no part still have an entry, so the number of captures equals the number
      // of groups.
      EXPECT_EQ(expression->group_count(), expected->size()) << what;
    }
  }
}

TEST(RegularExpression, RefusesWhatTheTableRefuses) {
  const nlohmann::json cases = load_cases();
  ASSERT_TRUE(cases.is_object()) << "cannot read " << NOLVA_REGEX_CASES;
  ASSERT_GT(cases.at("refused").size(), 30u);
  for (const nlohmann::json& c : cases.at("refused")) {
    const std::string pattern = c.at("pattern").get<std::string>();
    const auto expression = RegularExpression::compile(pattern, false);
    ASSERT_FALSE(expression) << pattern << " compiled";
    // The table holds a fragment of the message, so the wording around it may change without
    // breaking the row.
    EXPECT_NE(expression.error().message.find(c.at("error").get<std::string>()), std::string::npos)
        << pattern << ": " << expression.error().message;
  }
}

// Positions count from zero and point at the start of the offending construct: the unclosed '(' in
// "ab(cd" is at 2, not at the end of the pattern, and the backslash in a\qb is at 1.
TEST(RegularExpression, ErrorsSayWhere) {
  const auto unclosed = RegularExpression::compile("ab(cd", false);
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().message, "missing ')' at position 2");
  const auto escape = RegularExpression::compile("a\\qb", false);
  ASSERT_FALSE(escape);
  EXPECT_EQ(escape.error().message, "invalid escape \\q at position 1");
}

TEST(RegularExpression, RefusesNestingBeyondTheLimit) {
  // A depth of 2 gives "((a))", so the depth is also the number of capture groups.
  const auto nested = [](std::size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
  const auto deepest = RegularExpression::compile(nested(256), false);
  ASSERT_TRUE(deepest) << deepest.error().message;
  EXPECT_EQ(deepest->group_count(), 256u);
  const auto captures = deepest->match("a");
  ASSERT_TRUE(captures);
  // Groups are numbered by their opening parenthesis, so the last one is the innermost, which
  // holds the "a".
  EXPECT_EQ(captures->back(), (Span{0, 1}));
  const auto too_deep = RegularExpression::compile(nested(257), false);
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().message.find("nested deeper than 256"), std::string::npos);
  // Far deeper text is refused just the same, without recursing through it.
  EXPECT_FALSE(RegularExpression::compile(std::string(200000, '(') + std::string(200000, ')'), false));
  EXPECT_FALSE(RegularExpression::compile(std::string(200000, '['), false));
}

TEST(RegularExpression, RefusesPatternsThatAreNotUtf8) {
  const auto expression = RegularExpression::compile("a\xFF", false);
  ASSERT_FALSE(expression);
  EXPECT_NE(expression.error().message.find("not valid UTF-8"), std::string::npos);
}

TEST(RegularExpression, ReadsEachIllFormedSequenceAsOneUnit) {
  struct Case {
    const char* pattern;
    std::string input;
    std::optional<Captures> expected;
  };
  const Case cases[] = {
      {".", "\xFF", Captures{}},
      {"(.)", "\xE2\x82", Captures{Span{0, 2}}},  // a cut sequence is one unit, as it is one U+FFFD
      {"(.)(.)", "\xE2\x82", std::nullopt},
      {"(...)", "\xED\xA0\x80", Captures{Span{0, 3}}},  // an encoded surrogate is three bad bytes
      {"a([^/]+)b",
       "a\xC0\xAF"
       "b",
       Captures{Span{1, 3}}},  // an overlong '/' is not '/'
      {"\\S\\W(.)", "\xFF\xFE\xC3\xA9", Captures{Span{2, 4}}},
      {"[\\s\\S]*", "\x80\x80", Captures{}},
      {"\\w", "\xFF", std::nullopt},
      {"\\u{FFFD}", "\xFF", std::nullopt},  // not the replacement character either
      {"\\xFF", "\xFF", std::nullopt},      // \xFF is U+00FF, not the byte
  };
  for (const Case& c : cases) {
    const auto expression = RegularExpression::compile(c.pattern, false);
    ASSERT_TRUE(expression) << c.pattern;
    EXPECT_EQ(describe(expression->match(c.input)), describe(c.expected)) << c.pattern;
  }
}

// Folding also applies inside a negated class: 'K' counts as 'k', so [^k] refuses it. Characters
// outside ASCII compare exactly even with the flag set.
TEST(RegularExpression, IgnoringCaseFoldsAsciiLettersOnly) {
  struct Case {
    const char* pattern;
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"k", "K", true},
      {"[^k]", "K", false},
      {"\\u212A", "k", false},          // KELVIN SIGN: script engines fold it to 'k'; canonical addresses never hold it
      {"\xC3\xA9", "\xC3\x89", false},  // é and É
      {"\\w", "\xC5\xBF", false},       // LONG S
  };
  for (const Case& c : cases) {
    const auto expression = RegularExpression::compile(c.pattern, true);
    ASSERT_TRUE(expression) << c.pattern;
    EXPECT_EQ(expression->test(c.input), c.matches) << c.pattern << " on " << c.input;
  }
}

TEST(RegularExpression, DefaultConstructedMatchesNothing) {
  const RegularExpression nothing;
  EXPECT_FALSE(nothing.match(""));
  EXPECT_FALSE(nothing.test("a"));
  EXPECT_EQ(nothing.group_count(), 0u);
}

// Nested counts multiply: 1000 times 1000 and 100 times 100 times 100 both ask for a million
// copies and are refused, while 100 times 100 gives 10000 and compiles. The accepted pattern then
// needs exactly 10000 letters, so 9999 fail.
TEST(RegularExpression, RefusesCountedRepeatsBeyondTheSizeLimitAtOnce) {
  EXPECT_FALSE(RegularExpression::compile("(a{1000}){1000}", false));
  EXPECT_FALSE(RegularExpression::compile("((a{100}){100}){100}", false));
  EXPECT_FALSE(RegularExpression::compile("[^/]{4294967295}", false));
  const auto largest = RegularExpression::compile("(?:a{100}){100}", false);
  ASSERT_TRUE(largest) << largest.error().message;
  EXPECT_TRUE(largest->test(std::string(10000, 'a')));
  EXPECT_FALSE(largest->test(std::string(9999, 'a')));
}

// A megabyte of input: the matcher must neither recurse per unit (this also runs on Windows' 1 MiB main-thread
// stack) nor backtrack, and must still give the captures backtracking would.
TEST(RegularExpression, MatchesLongInputs) {
  const std::string half(500000, 'x');
  const std::string path = half + "/" + half + "/end";

  const auto split = RegularExpression::compile("([^/]+?)/(.*)", false);
  ASSERT_TRUE(split);
  // The lazy first group ends at the first slash, at 500000, and the second runs from 500001 to
  // the end, taking in the later slashes.
  EXPECT_EQ(describe(split->match(path)), describe(Captures{Span{0, 500000}, Span{500001, path.size()}}));

  const auto url_pattern = RegularExpression::compile("^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$", false);
  ASSERT_TRUE(url_pattern);
  // The added leading slash shifts everything by one, so the group covers 1 to path.size() + 1.
  EXPECT_EQ(describe(url_pattern->match("/" + path)), describe(Captures{Span{1, path.size() + 1}}));
  // Each segment needs at least one character, so a trailing slash leaves an empty segment that
  // cannot match.
  EXPECT_FALSE(url_pattern->test("/" + path + "/"));

  const std::string many_a(1 << 20, 'a');
  const auto nested = RegularExpression::compile("(a*)*b", false);
  ASSERT_TRUE(nested);
  EXPECT_FALSE(nested->match(many_a));
  // The inner a* takes every 'a' in one pass, and a further empty pass of the outer loop must not
  // replace that span with an empty one.
  EXPECT_EQ(describe(nested->match(many_a + "b")), describe(Captures{Span{0, many_a.size()}}));

  const auto empty_loops = RegularExpression::compile("(?:(a?)|b)*?c", false);
  ASSERT_TRUE(empty_loops);
  // Each pass of the loop takes one 'a', and the group keeps the span of the last pass only.
  EXPECT_EQ(describe(empty_loops->match(many_a + "c")), describe(Captures{Span{many_a.size() - 1, many_a.size()}}));

  // Each position's lookahead reads to the end of the input: once per position would be quadratic.
  const auto lookahead = RegularExpression::compile("(?:(?=[^z]*z)[^z])*z", false);
  ASSERT_TRUE(lookahead);
  EXPECT_TRUE(lookahead->test(many_a + "z"));
  // The loop cannot step over a 'z', so the final z takes the first of the two and the second is
  // left over, which fails a whole-input match.
  EXPECT_FALSE(lookahead->test(many_a + "zz"));
  const auto no_double_slash = RegularExpression::compile("(?:(?!\\/\\/).)*", false);
  ASSERT_TRUE(no_double_slash);
  EXPECT_TRUE(no_double_slash->test(path));
  // The loop stops in front of the double slash and cannot reach the end; path itself has only
  // single slashes and passes.
  EXPECT_FALSE(no_double_slash->test(half + "//" + half));
}

}  // namespace
}  // namespace nolva::regex
