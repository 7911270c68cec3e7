/*
 * Tests version parsing and ordering. Texts in the valid table must parse into the listed fields
 * and print back unchanged; texts in the invalid table must fail with an error that contains the
 * listed fragment. The ordering tests parse their versions first and then compare them with
 * compare_precedence(), where build metadata carries no weight although operator== still sees it.
 */
#include "platform/semver/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nolva::semver {
namespace {

// Identifiers are kept as text and in order, even the numeric ones: "007" in build metadata must
// keep its zeros, and a 23-digit pre-release number would not fit in 64 bits.
struct ValidCase {
  std::string text;
  std::uint64_t major, minor, patch;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
};

// The valid strings of semver.org's reference test set, plus the 64-bit limits.
const std::vector<ValidCase> kValid = {
    {"0.0.4", 0, 0, 4, {}, {}},
    {"0.1.0", 0, 1, 0, {}, {}},
    {"1.2.3", 1, 2, 3, {}, {}},
    {"10.20.30", 10, 20, 30, {}, {}},
    {"1.1.2-prerelease+meta", 1, 1, 2, {"prerelease"}, {"meta"}},
    {"1.1.2+meta", 1, 1, 2, {}, {"meta"}},
    {"1.1.2+meta-valid", 1, 1, 2, {}, {"meta-valid"}},
    {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
    {"1.0.0-alpha.beta.1", 1, 0, 0, {"alpha", "beta", "1"}, {}},
    {"1.0.0-alpha0.valid", 1, 0, 0, {"alpha0", "valid"}, {}},
    {"1.0.0-alpha.0valid", 1, 0, 0, {"alpha", "0valid"}, {}},
    {"1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
     1,
     0,
     0,
     {"alpha-a", "b-c-somethinglong"},
     {"build", "1-aef", "1-its-okay"}},
    {"1.0.0-rc.1+build.1", 1, 0, 0, {"rc", "1"}, {"build", "1"}},
    {"2.0.0-rc.1+build.123", 2, 0, 0, {"rc", "1"}, {"build", "123"}},
    {"10.2.3-DEV-SNAPSHOT", 10, 2, 3, {"DEV-SNAPSHOT"}, {}},
    {"1.2.3-SNAPSHOT-123", 1, 2, 3, {"SNAPSHOT-123"}, {}},
    {"2.0.0+build.1848", 2, 0, 0, {}, {"build", "1848"}},
    {"2.0.1-alpha.1227", 2, 0, 1, {"alpha", "1227"}, {}},
    {"1.0.0-alpha+beta", 1, 0, 0, {"alpha"}, {"beta"}},
    {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", 1, 2, 3, {"---RC-SNAPSHOT", "12", "9", "1--", "12"}, {"788"}},
    {"1.2.3----R-S.12.9.1--.12+meta", 1, 2, 3, {"---R-S", "12", "9", "1--", "12"}, {"meta"}},
    {"1.0.0+0.build.1-rc.10000aaa-kk-0.1", 1, 0, 0, {}, {"0", "build", "1-rc", "10000aaa-kk-0", "1"}},
    {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
    {"1.0.0-0", 1, 0, 0, {"0"}, {}},
    {"1.0.0+007", 1, 0, 0, {}, {"007"}},  // leading zeros are fine in build metadata
    {"1.0.0-99999999999999999999999", 1, 0, 0, {"99999999999999999999999"}, {}},
    {"18446744073709551615.18446744073709551615.18446744073709551615", UINT64_MAX, UINT64_MAX, UINT64_MAX, {}, {}},
};

TEST(SemverParse, AcceptsValidVersions) {
  for (const auto& c : kValid) {
    SCOPED_TRACE(c.text);
    const auto version = parse(c.text);
    // Ends the test at the first refused text, since the checks below dereference the result.
    ASSERT_TRUE(version.has_value()) << version.error().message;
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->patch, c.patch);
    EXPECT_EQ(version->pre_release, c.pre_release);
    EXPECT_EQ(version->build, c.build);
    // Printing must restore the exact text. In "1.2.3----RC-SNAPSHOT.12.9.1--.12+788" the first
    // hyphen is the separator and the other three belong to the identifier "---RC-SNAPSHOT", so a
    // lost or added hyphen shows up here.
    EXPECT_EQ(version->to_string(), c.text);
  }
}

// The fragment pins down which rule refused the text, not merely that it was refused: "alpha"
// fails for having too few parts, while "alpha.beta.1" has three parts and fails because the first
// is not a number.
struct InvalidCase {
  std::string text;
  std::string reason;  // a fragment of the error text
};

// The invalid strings of semver.org's reference test set, plus overflow and the forms people commonly write.
const std::vector<InvalidCase> kInvalid = {
    {"", "empty version"},
    {"1", "major.minor.patch"},
    {"1.2", "major.minor.patch"},
    {"1.2.3.4", "more than three"},
    {"1.2.3.DEV", "more than three"},
    {"1.2-SNAPSHOT", "major.minor.patch"},
    {"1.2-RC-SNAPSHOT", "major.minor.patch"},
    {"1.2.3-0123", "leading zero in numeric pre-release"},
    {"1.2.3-0123.0123", "leading zero in numeric pre-release"},
    {"1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788", "more than three"},
    {"1.1.2+.123", "empty build identifier"},
    {"+invalid", "major.minor.patch"},
    {"-invalid", "major.minor.patch"},
    {"-invalid+invalid", "major.minor.patch"},
    {"-1.0.3-gamma+b7718", "major.minor.patch"},
    {"+justmeta", "major.minor.patch"},
    {"alpha", "major.minor.patch"},
    {"alpha.beta.1", "not a decimal number"},
    {"alpha_beta", "major.minor.patch"},
    {"1.0.0-alpha_beta", "invalid character in pre-release"},
    {"1.0.0-alpha..", "empty pre-release identifier"},
    {"1.0.0-alpha..1", "empty pre-release identifier"},
    {"1.0.0-alpha.", "empty pre-release identifier"},
    {"1.0.0-", "empty pre-release identifier"},
    {"1.0.0+", "empty build identifier"},
    {"1.0.0-+meta", "empty pre-release identifier"},
    {"01.1.1", "leading zero in major"},
    {"1.01.1", "leading zero in minor"},
    {"1.1.01", "leading zero in patch"},
    {"1..1", "minor version is empty"},
    {".1.1", "major version is empty"},
    {"1.1.", "patch version is empty"},
    {"9.8.7+meta+meta", "invalid character in build"},
    {"9.8.7-whatever+meta+meta", "invalid character in build"},
    {"v1.2.3", "not a decimal number"},
    {" 1.2.3", "not a decimal number"},
    {"1.2.3 ", "not a decimal number"},
    {"1.2.3-beta.ü", "invalid character in pre-release"},
    {"99999999999999999999999.999999999999999999.99999999999999999", "major version exceeds 64 bits"},
    {"18446744073709551616.0.0", "major version exceeds 64 bits"},
    {"0.18446744073709551616.0", "minor version exceeds 64 bits"},
    {"0.0.18446744073709551616", "patch version exceeds 64 bits"},
    {"99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1--------------------------"
     "------..12",
     "exceeds 64 bits"},
};

// Some texts break several rules, and the expected fragment then fixes which is reported.
// "1.2.3.DEV" is refused for its fourth part, not for the letters in it. The last entry has an
// oversized major version as well as an empty pre-release identifier, and the 64-bit error must
// win.
TEST(SemverParse, RefusesInvalidVersionsWithAReason) {
  for (const auto& c : kInvalid) {
    SCOPED_TRACE(c.text);
    const auto version = parse(c.text);
    // If a text is accepted by mistake, the failure message shows how it was understood. The
    // assertion also guards the call to error() below, which needs a failed result.
    ASSERT_FALSE(version.has_value()) << version->to_string();
    EXPECT_NE(version.error().message.find(c.reason), std::string::npos) << version.error().message;
  }
}

// The explicit lengths carry the NUL into the view. Built from the bare literal, the first view
// would stop after "1.0.0", which is a valid version, and the test would check nothing about NUL.
TEST(SemverParse, RefusesEmbeddedNul) {
  EXPECT_FALSE(parse(std::string_view("1.0.0\0", 6)).has_value());
  EXPECT_FALSE(parse(std::string_view("1.0.0-a\0b", 9)).has_value());
}

// Neighbours in the list each exercise a rule: a longer identifier list ranks above its own prefix
// (alpha, alpha.1), numbers rank below words (alpha.1, alpha.beta), numbers compare by value
// (beta.2, beta.11), and a pre-release ranks below its release (rc.1, 1.0.0). The two long numbers
// near the end exceed 64 bits and differ in length, so neither a 64-bit conversion nor a plain
// text comparison would order them correctly.
TEST(SemverPrecedence, FollowsTheOrderOfSemverOrg) {
  // Each version ranks strictly below the next.
  const std::vector<std::string> ascending = {"1.0.0-alpha",
                                              "1.0.0-alpha.1",
                                              "1.0.0-alpha.beta",
                                              "1.0.0-beta",
                                              "1.0.0-beta.2",
                                              "1.0.0-beta.11",
                                              "1.0.0-rc.1",
                                              "1.0.0",
                                              "1.0.1-0",
                                              "1.0.1",
                                              "2.0.0",
                                              "2.1.0",
                                              "2.1.1",
                                              "10.0.0-99999999999999999999",
                                              "10.0.0-100000000000000000000",
                                              "10.0.0"};
  // Compares neighbours only, so the 16 versions give 15 pairs. A new version must be inserted at
  // its ranked place.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
    const auto lower = parse(ascending[i]);
    const auto higher = parse(ascending[i + 1]);
    ASSERT_TRUE(lower.has_value() && higher.has_value());
    EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less);
    // The swapped call checks that the comparison is symmetric and does not merely answer "less".
    EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater);
  }
}

TEST(SemverPrecedence, IgnoresBuildMetadata) {
  const auto a = parse("1.0.0-rc.1+build.1");
  const auto b = parse("1.0.0-rc.1+build.2");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(compare_precedence(*a, *b), std::strong_ordering::equal);
  // Equal precedence does not mean equal versions: operator== must still tell the two build
  // numbers apart.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace nolva::semver
