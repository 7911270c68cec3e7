// Page JSON with large strings: read to exactly what the library's own reader gives, values and refusal texts
// alike, whether the large strings are well formed or not.

#include "host/json_reading.hpp"

#include <gtest/gtest.h>

#include "host/large_json_strings.hpp"

namespace nolva::host {
namespace {

// The library's own answer: the value, or its message without the "[json.exception...] " tag.
std::string expected_reading(const std::string& text) {
  try {
    return "value " + nlohmann::json::parse(text).dump();
  } catch (const nlohmann::json::exception& e) {
    const std::string message = e.what();
    return "error " + message.substr(message.find("] ") + 2);
  }
}

std::string reading(const std::string& text) {
  const auto parsed = parse_json(text);
  return parsed ? "value " + parsed->dump() : "error " + parsed.error().message;
}

TEST(ParseJson, LargeStringsReadExactlyAsTheLibraryReadsThem) {
  const std::string big(kLargeJsonString, 'a');
  const std::string escapes = R"(\"\\\/\b\f\n\r\t\u0000\u00e9\u2028\uD83D\uDE00\ud83d\ude00)";
  const std::string utf8 = "\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\xef\xbf\xbd\x7f";
  const std::string cases[] = {
      // Values, member names, several large strings among small ones, escapes at the edges.
      R"({"text":")" + big + R"("})",
      R"({")" + big + R"(":1,"b":")" + big + escapes + R"(","c":["x",")" + escapes + big + utf8 + R"("]})",
      R"([")" + big + R"(",")" + big + R"(",{"k":")" + big + R"("},"small"])",
      "\"" + big + "\"",
      // Faults inside a large string: a raw control byte, a bad escape, lone or reversed surrogates, broken or
      // overlong UTF-8, an encoded surrogate.
      R"({"a":")" + big + "\x01" + R"("})",
      R"({"a":")" + big + R"(\x"})",
      R"({"a":")" + big + R"(\u12G4"})",
      R"({"a":")" + big + R"(\ud800"})",
      R"({"a":")" + big + R"(\ud800\u0041"})",
      R"({"a":")" + big + R"(\udc00\ud800"})",
      R"({"a":")" + big + "\xc3" + R"("})",
      R"({"a":")" + big + "\xc0\xaf" + R"("})",
      R"({"a":")" + big + "\xed\xa0\x80" + R"("})",
      R"({"a":")" + big + "\xf4\x90\x80\x80" + R"("})",
      // Faults around well-formed large strings: their positions are reported as in the whole text.
      R"({"a":")" + big + R"(" "b":1})",
      R"({"a":")" + big + R"(",})",
      R"({"a":")" + big + R"("} x)",
      R"({"a":")" + big,
      R"({"a":")" + big + R"(\)",
      // What follows the value: the reader stops at a NUL outside strings, whatever comes after it.
      std::string(R"({"text":")") + big + R"("})" + '\0' + '"',
      std::string(R"({"text":")") + big + R"("})" + '\0' + R"(")" + big,
      // Refusals whose "last read" runs from a large string on, across structure, whitespace and literals, or
      // stops just before one.
      R"({"a":")" + big + R"("} x)",
      R"([")" + big + "\",\n\ttrue, x]",
      R"([")" + big + "\" ,\r\n nul",
      R"([")" + big + R"(", 1, x])",
      R"({t")" + big + R"(":1})",
      R"({"a":")" + big + "\"\n} x",
      // Refused large strings: control characters, broken escapes or UTF-8 after a long well-formed start,
      // one never closed; and a refusal in a short string after a large one.
      R"([")" + big + "\x1f" + big + R"("])",
      R"([")" + big + R"(\ud800\ud800"])",
      R"([")" + big + "\xe2\x82",
      "\"" + big + escapes + utf8,
      R"([")" + big + R"(", "x)" + "\x01" + R"("])",
      // A number out of range after a large string: the library's refusal names the number only.
      R"([")" + big + R"(", 1e999])",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 20) + "..." + text.substr(text.size() - std::min<std::size_t>(text.size(), 30)));
    EXPECT_EQ(reading(text), expected_reading(text));
  }
}

TEST(ParseJson, TakesLargeStringsOutAsFarAsTheReaderReads) {
  const std::string big(kLargeJsonString, 'q');
  // After a NUL outside strings nothing is read: the string before it still goes the one-copy way.
  const auto before_nul = take_large_json_strings(std::string(R"({"t":")") + big + R"("})" + '\0' + '"');
  ASSERT_EQ(before_nul.size(), 1u);
  EXPECT_FALSE(before_nul[0].refused);
  // A large string the reader refuses is listed, last, with its well-formed start; nothing after it is.
  const std::string text = R"([")" + big + R"(\x", ")" + big + R"("])";
  const auto refused = take_large_json_strings(text);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused[0].refused);
  EXPECT_EQ(refused[0].end, 2 + big.size());  // the backslash of the bad escape
  EXPECT_TRUE(refused[0].value.empty());
  // A short refused string stops the scan as well.
  EXPECT_TRUE(take_large_json_strings(R"(["\x", ")" + big + R"("])").empty());
}

TEST(ParseJson, TakesLargeStringsOutInOrderWithTheirTokenNumbers) {
  const std::string big(kLargeJsonString, 'q');
  const std::string text = R"({"a":")" + big + R"(","b\"":["x",")" + big + R"(\n"]})";
  const auto large = take_large_json_strings(text);
  ASSERT_EQ(large.size(), 2u);
  EXPECT_EQ(large[0].ordinal, 1u);  // after the member name "a"
  EXPECT_EQ(large[1].ordinal, 4u);  // "a", value, "b\"", "x", value
  EXPECT_EQ(large[0].value, big);
  EXPECT_EQ(large[1].value, big + "\n");
  EXPECT_EQ(text.substr(large[0].begin - 1, 1), "\"");
  EXPECT_EQ(text.substr(large[1].end, 1), "\"");
  // One byte short of the limit stays with the library.
  EXPECT_TRUE(take_large_json_strings("\"" + std::string(kLargeJsonString - 1, 'q') + "\"").empty());
}

}  // namespace
}  // namespace nolva::host
