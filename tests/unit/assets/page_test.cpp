// The fallback page as the table serves it: its layout and that it names the configured dashboard.

#include <gtest/gtest.h>

#include <string>

#include "assets/asset_table.hpp"
#include "config/application_settings.hpp"

namespace {

// The dashboard address as the settings record has it, the window's start address.
const std::string kAddress = nolva::config::dashboard_address(nolva::config::kBuildOptions.dashboard_host)->href();
// The host name has no port, unlike the address. With "localhost:8443" as the host, the page links
// to the address with the port but shows "localhost".
const std::string kHostName = nolva::config::dashboard_address(nolva::config::kBuildOptions.dashboard_host)->hostname();

// A failed lookup gives an empty string, so the tests fail on their own checks instead of reading
// an absent value.
std::string page() {
  const auto body = nolva::assets::embedded_asset_table().get("/index.html");
  return body ? std::string(body->begin(), body->end()) : std::string();
}

// Counts matches that do not overlap: "aa" in "aaa" is 1, since the search resumes behind the hit.
// The part must not be empty, or the search would never move on.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(FallbackPage, Has27CrlfLinesAndNoByteOrderMark) {
  const std::string text = page();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(count(text, "\r\n"), 27u);
  // The same count with and without the carriage return means that no line ends in a bare line
  // feed.
  EXPECT_EQ(count(text, "\n"), 27u);
  EXPECT_TRUE(text.ends_with("</html>\r\n"));
  EXPECT_TRUE(text.starts_with("<!doctype html>\r\n<html lang=\"en\">\r\n"));
}

TEST(FallbackPage, Is790BytesWithTheDefaultHost) {
  // The address appears three times and the host name once; the default host "app.quillmere.ai" gives 790 bytes.
  const std::string default_address = "https://app.quillmere.ai/dashboard/agents";
  const std::string default_host = "app.quillmere.ai";
  // Signed arithmetic, because a configured host can be shorter than the default. For
  // "localhost:8443" the address shrinks by 2 and the host name by 7, so 790 - 3 * 2 - 7 = 777
  // bytes are expected.
  const auto expected = 790 + 3 * (static_cast<long>(kAddress.size()) - static_cast<long>(default_address.size())) +
                        (static_cast<long>(kHostName.size()) - static_cast<long>(default_host.size()));
  EXPECT_EQ(static_cast<long>(page().size()), expected);
}

TEST(FallbackPage, NamesTheConfiguredDashboard) {
  const std::string text = page();
  EXPECT_NE(text.find("    <title>Nolva</title>\r\n"), std::string::npos);
  // The escapes are the UTF-8 bytes of an em dash and, further down, of an ellipsis. The page has
  // to contain these bytes and not character references.
  EXPECT_NE(text.find("<!-- Fallback only \xE2\x80\x94 the app window loads " + kAddress + " directly. -->"),
            std::string::npos);
  EXPECT_NE(text.find("<p>Connecting to <a href=\"" + kAddress + "\">" + kHostName + "</a>\xE2\x80\xA6</p>"),
            std::string::npos);
  EXPECT_NE(text.find("<script>\r\n    window.location.replace(\"" + kAddress + "\");\r\n    </script>"),
            std::string::npos);
  // Comment, link target and script make three; a fourth mention would also break the size formula
  // above.
  EXPECT_EQ(count(text, kAddress), 3u);
}

TEST(FallbackPage, CarriesEveryStyleRuleInOrder) {
  const std::string text = page();
  const char* rules[] = {"body {",
                         "margin: 0;",
                         "min-height: 100vh;",
                         "display: grid;",
                         "place-items: center;",
                         "background: #05070a;",
                         "color: #e0e6ed;",
                         "font-family: system-ui, sans-serif;",
                         "}",
                         "a { color: #00d9ff; }"};
  std::size_t at = text.find("<style>");
  ASSERT_NE(at, std::string::npos);
  for (const char* rule : rules) {
    // Each search starts at the previous hit, which is what enforces the order. The lone "}" is
    // therefore the one that closes the body rule, and the link rule has to follow it.
    at = text.find(rule, at);
    ASSERT_NE(at, std::string::npos) << rule;
  }
  EXPECT_LT(at, text.find("</style>"));
  EXPECT_NE(text.find("<meta charset=\"utf-8\" />"), std::string::npos);
  EXPECT_NE(text.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"), std::string::npos);
}

}  // namespace
