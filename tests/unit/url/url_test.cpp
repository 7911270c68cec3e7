// Behaviour of the parser's interface beyond the public conformance data: the addresses this program handles,
// failure reasons, malformed bytes and very large input.

#include "platform/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/url/punycode.hpp"

namespace nolva::url {
namespace {

struct Components {
  const char* input;
  const char* href;
  const char* origin;
  const char* host;
  int port;  // -1: none
  const char* pathname;
  const char* search;
  const char* hash;
};

TEST(Url, AddressesOfThisProgram) {
  const Components cases[] = {
      {"https://app.quillmere.ai/dashboard/agents", "https://app.quillmere.ai/dashboard/agents",
       "https://app.quillmere.ai", "app.quillmere.ai", -1, "/dashboard/agents", "", ""},
      {"https://app.quillmere.ai", "https://app.quillmere.ai/", "https://app.quillmere.ai", "app.quillmere.ai", -1, "/",
       "", ""},
      {"http://local.localhost/index.html?x=1#top", "http://local.localhost/index.html?x=1#top",
       "http://local.localhost", "local.localhost", -1, "/index.html", "?x=1", "#top"},
      {"https://LOCAL.localhost:8443/a/../b", "https://local.localhost:8443/b", "https://local.localhost:8443",
       "local.localhost:8443", 8443, "/b", "", ""},
      {"http://ipc.localhost/plugin%3Awindow%7Cstart_dragging", "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging",
       "http://ipc.localhost", "ipc.localhost", -1, "/plugin%3Awindow%7Cstart_dragging", "", ""},
      {"https://example.com:443/", "https://example.com/", "https://example.com", "example.com", -1, "/", "", ""},
      {"http://[0:0::1]:8080/", "http://[::1]:8080/", "http://[::1]:8080", "[::1]:8080", 8080, "/", "", ""},
      {"http://0x7f.1/", "http://127.0.0.1/", "http://127.0.0.1", "127.0.0.1", -1, "/", "", ""},
      {"local://localhost/index.html", "local://localhost/index.html", "null", "localhost", -1, "/index.html", "", ""},
      {"about:blank", "about:blank", "null", "", -1, "blank", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port < 0 ? std::nullopt : std::optional<std::uint16_t>(c.port));
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(url->hash(), c.hash);
  }
}

TEST(Url, ResolvesAgainstABase) {
  const auto base = parse("https://app.quillmere.ai/dashboard/agents?tab=1");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"settings", "https://app.quillmere.ai/dashboard/settings"},
      {"../help", "https://app.quillmere.ai/help"},
      {"?tab=2", "https://app.quillmere.ai/dashboard/agents?tab=2"},
      {"#top", "https://app.quillmere.ai/dashboard/agents?tab=1#top"},
      {"//other.example/x", "https://other.example/x"},
  };
  for (const auto& [input, href] : cases) {
    const auto url = parse(input, &*base);
    ASSERT_TRUE(url) << input << ": " << url.error().message;
    EXPECT_EQ(url->href(), href) << input;
  }
}

TEST(Url, EmptyQueryAndFragmentDifferFromAbsentOnes) {
  const auto empty = parse("https://a.example/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->href(), "https://a.example/?#");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->query(), std::optional<std::string>(""));
  EXPECT_EQ(empty->fragment(), std::optional<std::string>(""));
  const auto absent = parse("https://a.example/");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->query().has_value());
  EXPECT_FALSE(absent->fragment().has_value());
}

TEST(Url, FailuresCarryAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative address without a base"},
      {"dashboard/agents", "relative address without a base"},
      {"https://", "missing host"},
      {"https://user@/x", "credentials without a host"},
      {"https://a.example:65536/", "port out of range"},
      {"https://a.example:8x/", "port is not a number"},
      {"https://a b.example/", "host contains a forbidden code point"},
      {"https://[::1/", "IPv6 host is missing its closing bracket"},
      {"https://1.2.3.256/", "IPv4 address out of range"},
      {"https://xn--tešla.example/", "Punycode label holds non-ASCII code points"},
  };
  for (const auto& [input, reason] : cases) {
    const auto url = parse(input);
    ASSERT_FALSE(url) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, reason) << input;
  }
}

TEST(Url, MalformedUtf8IsReadWithReplacement) {
  // A lone continuation byte, a truncated sequence and an overlong form: each becomes U+FFFD, escaped.
  const auto url = parse(std::string("https://a.example/\x80/\xE2\x82/\xC0\xAF?\xFF#\xFE"));
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(url->href(), "https://a.example/%EF%BF%BD/%EF%BF%BD/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  // In a host, U+FFFD is not allowed.
  EXPECT_FALSE(parse(std::string("https://a\xFF.example/")));
  EXPECT_FALSE(parse(std::string("https://a%FF.example/")));
}

TEST(Url, LargeInputParsesAndSerialisesStably) {
  std::string input = "https://a.example/";
  for (int i = 0; i < 5000; ++i) input += "seg/../\x01\xF0\x9F\x98\x80/";
  input += "?" + std::string(100000, '\'') + "#" + std::string(100000, '`');
  const auto url = parse(input);
  ASSERT_TRUE(url) << url.error().message;
  const auto again = parse(url->href());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->href(), url->href());
  EXPECT_EQ(url->search().size(), 1 + 3 * 100000u);
}

TEST(Punycode, EncodesAndDecodesKnownLabels) {
  const std::pair<std::u32string, std::string> cases[] = {
      {U"bücher", "bcher-kva"},
      {U"faß", "fa-hia"},
      {U"ß", "zca"},
      {U"\u4ed6\u4eec\u4e3a\u4ec0\u4e48\u4e0d\u8bf4\u4e2d\u6587", "ihqwcrb4cv8a8dqg056pqjye"},  // RFC 3492 sample
      {U"-\u2020", "--xhn"},
  };
  for (const auto& [unicode, ascii] : cases) {
    EXPECT_EQ(punycode_encode(unicode), ascii);
    EXPECT_EQ(punycode_decode(ascii), unicode);
  }
  EXPECT_FALSE(punycode_decode("99999999999999999999"));  // overflows
  EXPECT_FALSE(punycode_decode("a-b!"));                  // not a digit
  EXPECT_FALSE(punycode_decode("-a"));                    // a leading '-' is a digit, and not a valid one
}

}  // namespace
}  // namespace nolva::url
