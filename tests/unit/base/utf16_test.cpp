#include "platform/base/utf16.hpp"

#include <gtest/gtest.h>

namespace nolva::utf16 {
namespace {

TEST(Utf16, ConvertsBothWaysAndReplacesWhatIsIllFormed) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII", "Nolva", u"Nolva"},
      {"two and three bytes", "caf\xC3\xA9 \xE2\x80\x94", u"caf\u00E9 \u2014"},
      {"a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(from_utf8(c.utf8), c.utf16);
    EXPECT_EQ(to_utf8(std::u16string_view(c.utf16)), c.utf8);
  }
  // One U+FFFD per ill-formed UTF-8 sequence, by the same rule as every other reader.
  EXPECT_EQ(from_utf8("a\xE0\x80\x80"
                      "b\xE2\x82"),
            u"a\uFFFD\uFFFD\uFFFDb\uFFFD");
  // Unpaired surrogates, leading, trailing, reversed and at the end.
  const char16_t unpaired[] = {0xDC00, u'x', 0xD800, u'y', 0xDC00, 0xD800, 0xD800};
  EXPECT_EQ(to_utf8(std::u16string_view(unpaired, std::size(unpaired))),
            "\xEF\xBF\xBDx\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace nolva::utf16
