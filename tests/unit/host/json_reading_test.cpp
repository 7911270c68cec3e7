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
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 20) + "..." + text.substr(text.size() - std::min<std::size_t>(text.size(), 30)));
    EXPECT_EQ(reading(text), expected_reading(text));
  }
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
