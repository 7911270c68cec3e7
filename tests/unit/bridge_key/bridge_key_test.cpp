/*
 * Covers the bridge key from raw bytes to comparison. Sixteen bytes, drawn at random or given by
 * the test, are written as Z85 text of twenty characters; page scripts receive that text and
 * matches() compares a candidate with it. Further checks keep the key from being copied or turned
 * into text by accident, and cover the comparison helper on its own.
 */
#include "host/bridge_key.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <set>
#include <type_traits>

namespace nolva::host {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, EncodesTheExampleOfItsDefinition) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes).value(), "HelloWorld");
}

TEST(Z85, EncodesTheExtremesAndRefusesPartialWords) {
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}).value(), "00000");
  // Four bytes form one number written as five base-85 digits. 4294967295 gives the digits 82, 23,
  // 54, 12 and 0, which are "%", "n", "S", "c" and "0" in the alphabet.
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}).value(), "%nSc0");
  EXPECT_EQ(z85_encode(std::span<const std::uint8_t>{}).value(), "");
  // Five bytes leave a partial word, which is refused and not padded; empty input is a valid,
  // empty text.
  EXPECT_FALSE(z85_encode(std::array<std::uint8_t, 5>{}).has_value());
}

TEST(BridgeKey, IsTheZ85OfItsBytesReadAsBigEndianWords) {
  const std::array<std::uint8_t, 16> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                           0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto key = BridgeKey::from_bytes(bytes);
  EXPECT_EQ(key.text_for_page_scripts(), "HelloWorld00000%nSc0");
}

TEST(BridgeKey, DrawsTwentyZ85CharactersAndADifferentKeyEachTime) {
  auto first = BridgeKey::draw();
  auto second = BridgeKey::draw();
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Pointers, because a list of the keys themselves would have to copy them.
  for (const auto* key : {&*first, &*second}) {
    const auto text = key->text_for_page_scripts();
    EXPECT_EQ(text.size(), 20u);
    EXPECT_EQ(text.find_first_not_of(kZ85Alphabet), std::string_view::npos) << text;
  }
  EXPECT_NE(first->text_for_page_scripts(), second->text_for_page_scripts());
}

TEST(BridgeKey, MatchesOnlyTheSameTwentyCharacters) {
  const auto key =
      BridgeKey::from_bytes(std::array<std::uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const std::string text(key.text_for_page_scripts());
  EXPECT_TRUE(key.matches(text));
  EXPECT_FALSE(key.matches(""));
  EXPECT_FALSE(key.matches(text.substr(0, 19)));
  EXPECT_FALSE(key.matches(text + "x"));
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    // Picks a character that differs from the original whatever that was, so each of the twenty
    // positions is tested with exactly one change.
    changed[i] = changed[i] == '0' ? '1' : '0';
    EXPECT_FALSE(key.matches(changed)) << "difference at " << i;
  }
}

TEST(BridgeKey, AMovedFromKeyMatchesNothing) {
  auto key = BridgeKey::from_bytes(std::array<std::uint8_t, 16>{});
  const BridgeKey moved = std::move(key);
  EXPECT_TRUE(moved.matches("00000000000000000000"));
  // Neither twenty zero bytes nor an empty text may pass, the two things a cleared key could be
  // confused with.
  EXPECT_FALSE(key.matches(std::string(20, '\0')));  // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_FALSE(key.matches(""));
}

// The key cannot be streamed, formatted as text or copied.
template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
  out << value;
};
// These checks fail at compile time, as soon as a stream operator, an implicit conversion or a
// copy constructor appears. Moving stays possible.
static_assert(!Streamable<BridgeKey>);
static_assert(!std::is_convertible_v<BridgeKey, std::string>);
static_assert(!std::is_convertible_v<BridgeKey, std::string_view>);
static_assert(!std::is_copy_constructible_v<BridgeKey>);

TEST(ConstantTimeEqual, ComparesLengthAndEveryByte) {
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  // The explicit length is needed: a plain literal would end at the zero byte, and both sides
  // would be "a".
  EXPECT_FALSE(constant_time_equal(std::string_view("a\0c", 3), std::string_view("a\0d", 3)));
}

}  // namespace
}  // namespace nolva::host
