#include "permissions/url_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nolva::permissions {
namespace {

struct Components {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

Components components_of(const UrlPattern& p) {
  return {p.protocol(), p.username(), p.password(), p.hostname(), p.port(), p.pathname(), p.search(), p.hash()};
}

void expect_components(const UrlPattern& p, const Components& c, const std::string& what) {
  const Components got = components_of(p);
  EXPECT_EQ(got.protocol, c.protocol) << what;
  EXPECT_EQ(got.username, c.username) << what;
  EXPECT_EQ(got.password, c.password) << what;
  EXPECT_EQ(got.hostname, c.hostname) << what;
  EXPECT_EQ(got.port, c.port) << what;
  EXPECT_EQ(got.pathname, c.pathname) << what;
  EXPECT_EQ(got.search, c.search) << what;
  EXPECT_EQ(got.hash, c.hash) << what;
}

TEST(UrlPattern, ConstructorStringSplitsIntoComponents) {
  struct Case {
    const char* pattern;
    const char* base;
    Components expected;
  };
  const Case cases[] = {
      {"https://*.example.com/app/*", nullptr, {"https", "*", "*", "*.example.com", "", "/app/*", "*", "*"}},
      {"https://example.com", nullptr, {"https", "*", "*", "example.com", "", "*", "*", "*"}},
      {"https://example.com/", nullptr, {"https", "*", "*", "example.com", "", "/", "*", "*"}},
      {"https://example.com/foo?bar", nullptr, {"https", "*", "*", "example.com", "", "/foo", "bar", "*"}},
      {"https://example.com/#top", nullptr, {"https", "*", "*", "example.com", "", "/", "", "top"}},
      {"https://example.com?q", nullptr, {"https", "*", "*", "example.com", "", "/", "q", "*"}},
      {"https://example.com:8080/*", nullptr, {"https", "*", "*", "example.com", "8080", "/*", "*", "*"}},
      {"https://example.com:443/*", nullptr, {"https", "*", "*", "example.com", "", "/*", "*", "*"}},
      {"https://EXAMPLE.com/A%20b", nullptr, {"https", "*", "*", "example.com", "", "/A%20b", "*", "*"}},
      // Unescaped, ":pass" is a group of the user name.
      {"https://user:pass@example.com/", nullptr, {"https", "user:pass", "*", "example.com", "", "/", "*", "*"}},
      {"https://user\\:pass@example.com/", nullptr, {"https", "user", "pass", "example.com", "", "/", "*", "*"}},
      {"https://[\\:\\:1]:8080/*", nullptr, {"https", "*", "*", "[\\:\\:1]", "8080", "/*", "*", "*"}},
      {"http{s}?://:sub.example.com/:id(\\d+)",
       nullptr,
       {"http{s}?", "*", "*", ":sub.example.com", "", "/:id(\\d+)", "*", "*"}},
      {"https://example.com/:id?", nullptr, {"https", "*", "*", "example.com", "", "/:id?", "*", "*"}},
      {"https://example.com/caf\xC3\xA9", nullptr, {"https", "*", "*", "example.com", "", "/caf%C3%A9", "*", "*"}},
      // Unescaped, ":text" would be a group name rather than the end of a scheme.
      {"data\\:text/plain,*", nullptr, {"data", "*", "*", "", "", "text/plain,*", "*", "*"}},
      {"/app/*",
       "https://example.com:8443/base/page?x#y",
       {"https", "*", "*", "example.com", "8443", "/app/*", "*", "*"}},
      {"sub/*", "https://example.com/base/page", {"https", "*", "*", "example.com", "", "/base/sub/*", "*", "*"}},
  };
  for (const Case& c : cases) {
    auto pattern = c.base ? UrlPattern::parse(c.pattern, std::string_view(c.base)) : UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    expect_components(*pattern, c.expected, c.pattern);
  }
}

TEST(UrlPattern, MatchesAddresses) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://*.example.com/app/*", "https://a.example.com/app/x/y?q=1#h", true},
      {"https://*.example.com/app/*", "https://a.b.example.com/app/", true},
      {"https://*.example.com/app/*", "https://example.com/app/x", false},
      {"https://*.example.com/app/*", "https://a.example.com/application", false},
      {"https://*.example.com/app/*", "http://a.example.com/app/x", false},
      {"https://*.example.com/app/*", "https://a.example.com:444/app/x", false},
      {"https://*.example.com/app/*", "https://a.example.com:443/app/x", true},
      {"https://*.example.com/app/*", "https://a.example.com.evil.net/app/x", false},
      {"https://example.com", "https://example.com/any/path?x#y", true},
      {"https://example.com/", "https://example.com/?x", true},
      {"https://example.com/", "https://example.com/a", false},
      {"https://example.com/foo?bar", "https://example.com/foo?bar", true},
      {"https://example.com/foo?bar", "https://example.com/foo?baz", false},
      {"https://example.com/#top", "https://example.com/#top", true},
      {"https://example.com/#top", "https://example.com/?x#top", false},
      {"https://example.com/:id(\\d+)", "https://example.com/42", true},
      {"https://example.com/:id(\\d+)", "https://example.com/abc", false},
      {"https://example.com/:a/:b?", "https://example.com/x", true},
      {"https://example.com/:a/:b?", "https://example.com/x/y", true},
      {"https://example.com/:a/:b?", "https://example.com/x/y/z", false},
      {"https://example.com/files/:path+", "https://example.com/files/a/b", true},
      {"https://example.com/files/:path+", "https://example.com/files", false},
      {"https://example.com/files/:path*", "https://example.com/files", true},
      {"https://example.com/files/:path*", "https://example.com/files/a/b", true},
      {"https://example.com/{foo}?bar", "https://example.com/bar", true},
      {"https://example.com/{foo}?bar", "https://example.com/foobar", true},
      {"https://example.com/{foo}?bar", "https://example.com/fobar", false},
      {"https://example.com/*/end", "https://example.com/a/b/end", true},
      {"https://example.com/*/end", "https://example.com/end", false},
      {"http{s}?://example.com/*", "http://example.com/x", true},
      {"http{s}?://example.com/*", "https://example.com/x", true},
      {"http{s}?://example.com/*", "ftp://example.com/x", false},
      {"https://EXAMPLE.com/caf\xC3\xA9", "https://example.COM/caf%C3%A9", true},
      {"https://user\\:pass@example.com/", "https://user:pass@example.com/", true},
      {"https://user\\:pass@example.com/", "https://user:other@example.com/", false},
      {"https://user:pass@example.com/", "https://user:pass@example.com/", false},
      {"https://user:pass@example.com/", "https://userX@example.com/", true},
      {"https://[\\:\\:1]:8080/*", "https://[0:0::1]:8080/x", true},
      {"https://[\\:\\:1]:8080/*", "https://[::2]:8080/x", false},
      {"data\\:text/plain,*", "data:text/plain,hello", true},
      {"data\\:text/plain,*", "data:text/html,hello", false},
      {"https://example.com/app/*", "https://example.com/APP/x", false},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPattern, ComponentRecords) {
  UrlPatternInit search_only;
  search_only.search = "?q=:term";
  auto search = UrlPattern::from_init(search_only);
  ASSERT_TRUE(search) << search.error().message;
  EXPECT_EQ(search->search(), "q=:term");
  EXPECT_EQ(search->pathname(), "*");
  EXPECT_TRUE(search->test("ftp://any.host/any?q=a/b.c"));
  EXPECT_FALSE(search->test("https://h/?q="));
  EXPECT_FALSE(search->test("https://h/?x=1"));

  UrlPatternInit path_only;
  path_only.pathname = "/app/*";
  auto path = UrlPattern::from_init(path_only);
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_TRUE(path->test("https://anything.example/app/x"));
  EXPECT_TRUE(path->test("wss://other:99/app/"));
  EXPECT_FALSE(path->test("https://anything.example/other"));

  UrlPatternInit with_protocol;
  with_protocol.protocol = "https:";
  with_protocol.hostname = "example.com";
  with_protocol.port = "443";
  auto host = UrlPattern::from_init(with_protocol);
  ASSERT_TRUE(host) << host.error().message;
  EXPECT_EQ(host->protocol(), "https");
  EXPECT_EQ(host->port(), "");
  EXPECT_TRUE(host->test("https://example.com/x"));
  EXPECT_FALSE(host->test("https://example.org/x"));

  UrlPatternInit hostname_cut;
  hostname_cut.hostname = "bad#hostname";
  auto cut = UrlPattern::from_init(hostname_cut);
  ASSERT_TRUE(cut) << cut.error().message;
  EXPECT_EQ(cut->hostname(), "bad");
}

TEST(UrlPattern, IgnoreCaseAppliesToThePath) {
  auto pattern = UrlPattern::parse("https://example.com/App/*", std::nullopt, UrlPatternOptions{true});
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->test("https://example.com/app/x"));
  EXPECT_TRUE(pattern->test("https://example.com/APP/x"));
}

TEST(UrlPattern, GroupsComeBackByName) {
  auto pattern = UrlPattern::parse("https://:sub.example.com/:id/*");
  ASSERT_TRUE(pattern);
  auto address = url::parse("https://api.example.com/42/rest/of/it");
  ASSERT_TRUE(address);
  auto result = pattern->exec(*address);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->has_value());
  const UrlPatternResult& r = **result;
  EXPECT_EQ(r.hostname.input, "api.example.com");
  EXPECT_EQ(r.hostname.groups, (url_pattern::ComponentGroups{{"sub", "api"}}));
  EXPECT_EQ(r.pathname.groups, (url_pattern::ComponentGroups{{"id", "42"}, {"0", "rest/of/it"}}));

  auto optional_group = UrlPattern::parse("https://example.com/:a/:b?");
  ASSERT_TRUE(optional_group);
  auto short_address = url::parse("https://example.com/x");
  auto optional_result = optional_group->exec(*short_address);
  ASSERT_TRUE(optional_result && optional_result->has_value());
  EXPECT_EQ((*optional_result)->pathname.groups, (url_pattern::ComponentGroups{{"a", "x"}, {"b", std::nullopt}}));
}

TEST(UrlPattern, GroupNamesFollowTheIdentifierRules) {
  struct Case {
    const char* path_pattern;  // after "https://example.com"
    const char* path;          // of the address tested, after "https://example.com"
    bool valid;
    url_pattern::ComponentGroups groups;  // empty: the address does not match
  };
  const Case cases[] = {
      // Not identifier code points at all: the name is missing, so the pattern is refused.
      {"/:\U0001F6B2", "/bike", false, {}},  // bicycle
      {"/:\u00A0", "/x", false, {}},         // no-break space
      {"/:1a", "/x", false, {}},             // a digit may not start a name,
      {"/:\u200Da", "/x", false, {}},        // nor a zero-width joiner,
      {"/:\u00B7a", "/x", false, {}},        // nor a middle dot, which may only continue one
      // The name ends at the first code point that may not continue it; the rest is fixed text.
      {"/:id\u00A0x", "/abc", true, {}},
      {"/:id\u00A0x", "/abc%C2%A0x", true, {{"id", "abc"}}},
      {"/:a\U0001F6B2", "/x%F0%9F%9A%B2", true, {{"a", "x"}}},
      {"/:a\u2E2F", "/x%E2%B8%AF", true, {{"a", "x"}}},  // vertical tilde: a letter, but not an identifier one
      {"/:a-b", "/x-b", true, {{"a", "x"}}},
      // Identifier code points beyond ASCII, first and later.
      {"/foo/:caf\u00E9", "/foo/bar", true, {{"caf\u00E9", "bar"}}},
      {"/foo/:\u2118", "/foo/bar", true, {{"\u2118", "bar"}}},  // script P, an ID_Start by exception
      {"/foo/:\u3400", "/foo/bar", true, {{"\u3400", "bar"}}},
      {"/:$x_1", "/v", true, {{"$x_1", "v"}}},
      {"/:_", "/v", true, {{"_", "v"}}},
      {"/:a\u00B7b", "/v", true, {{"a\u00B7b", "v"}}},
      {"/:a\u0301", "/v", true, {{"a\u0301", "v"}}},  // combining acute accent
      {"/:a\u200Cb\u200Dc", "/v", true, {{"a\u200Cb\u200Dc", "v"}}},
  };
  for (const Case& c : cases) {
    const std::string pattern_text = std::string("https://example.com") + c.path_pattern;
    auto pattern = UrlPattern::parse(pattern_text);
    ASSERT_EQ(static_cast<bool>(pattern), c.valid) << pattern_text;
    if (!pattern) continue;
    auto address = url::parse(std::string("https://example.com") + c.path);
    ASSERT_TRUE(address) << c.path;
    auto result = pattern->exec(*address);
    ASSERT_TRUE(result) << pattern_text;
    if (c.groups.empty()) {
      EXPECT_FALSE(result->has_value()) << pattern_text << " vs " << c.path;
    } else {
      ASSERT_TRUE(result->has_value()) << pattern_text << " vs " << c.path;
      EXPECT_EQ((*result)->pathname.groups, c.groups) << pattern_text;
    }
  }
}

TEST(UrlPattern, ComponentsCompileToTheStandardExpressions) {
  struct Case {
    const char* pattern;
    url_pattern::ComponentOptions options;
    const char* expression;
  };
  const Case cases[] = {
      // With no delimiter the segment wildcard is the empty negated class, "any code point".
      {":scheme", url_pattern::ComponentOptions::defaults(), "^([^]+?)$"},
      {":sub.example.com", url_pattern::ComponentOptions::hostname(), "^([^\\.]+?)\\.example\\.com$"},
      {"/:id(\\d+)/*", url_pattern::ComponentOptions::pathname(), "^(?:\\/(\\d+))(?:\\/(.*))$"},
      {"/files/:path+", url_pattern::ComponentOptions::pathname(),
       "^\\/files(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$"},
      {"{foo}?bar", url_pattern::ComponentOptions::pathname(), "^(?:foo)?bar$"},
  };
  const url_pattern::EncodingCallback unchanged = [](std::string_view text) -> Expected<std::string> {
    return std::string(text);
  };
  for (const Case& c : cases) {
    auto component = url_pattern::Component::compile(c.pattern, unchanged, c.options);
    ASSERT_TRUE(component) << c.pattern << ": " << component.error().message;
    EXPECT_EQ(component->regular_expression(), c.expression) << c.pattern;
  }
  auto any_scheme = url_pattern::Component::compile(":scheme", unchanged, url_pattern::ComponentOptions::defaults());
  ASSERT_TRUE(any_scheme);
  auto groups = any_scheme->match("web+app");
  ASSERT_TRUE(groups && groups->has_value());
  EXPECT_EQ(**groups, (url_pattern::ComponentGroups{{"scheme", "web+app"}}));
  EXPECT_FALSE(any_scheme->match("")->has_value());
}

TEST(UrlPattern, RegularExpressionGroupsUseScriptSyntax) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://example.com/:user((?!admin$)[a-z]+)", "https://example.com/bob", true},
      {"https://example.com/:user((?!admin$)[a-z]+)", "https://example.com/admin", false},
      {"https://example.com/:user((?!admin$)[a-z]+)", "https://example.com/admins", true},
      {"https://example.com/(\\d{2,4})", "https://example.com/2024", true},
      {"https://example.com/(\\d{2,4})", "https://example.com/20245", false},
      {"https://example.com/([^]+)", "https://example.com/a/b", true},
      {"https://example.com/(\\u{61}|\\x62)", "https://example.com/b", true},
      {"https://example.com/(\\w+?\\b)", "https://example.com/abc", true},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.pattern << " vs " << c.url;
  }
  auto lazy = UrlPattern::parse("https://example.com/:a(.+?):b(.*)");
  ASSERT_TRUE(lazy);
  auto address = url::parse("https://example.com/xyz");
  auto result = lazy->exec(*address);
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ((*result)->pathname.groups, (url_pattern::ComponentGroups{{"a", "x"}, {"b", "yz"}}));
}

TEST(UrlPattern, InvalidPatternsGiveErrors) {
  const char* invalid[] = {
      "/relative/without/base",
      "https://example.com/:a/:a",
      "https://example.com/:",
      "https://example.com/(a",
      "https://example.com/()",
      "https://example.com/(?x)",
      "https://example.com/(a(b))",
      "https://example.com/(\xC3\xA9)",
      "https://example.com/(a{2,1})",
      "https://example.com/(\\1)",
      "https://example.com/((?<=a)b)",
      "https://example.com/(\\p{L})",
      "https://example.com/(a{1000}(?:b{1000}){1000})",
      "https://example.com/(a{)",
      "https://example.com/{a",
      "https://example.com/\\",
      "https://exa mple.com/",
      "https://bad%host/",
      "https://example.com:99999/",
      "https://example.com:%/",
      "https://[::1]/",
      "1nvalid://example.com/",
  };
  for (const char* text : invalid) {
    auto pattern = UrlPattern::parse(text);
    EXPECT_FALSE(pattern) << text;
    if (!pattern) {
      EXPECT_FALSE(pattern.error().message.empty());
    }
  }
  UrlPatternInit bad_host;
  bad_host.hostname = "bad\\:hostname";
  EXPECT_FALSE(UrlPattern::from_init(bad_host));
  UrlPatternInit bad_base;
  bad_base.pathname = "/x";
  bad_base.base_url = "not a url";
  EXPECT_FALSE(UrlPattern::from_init(bad_base));
}

TEST(UrlPattern, LongAddressesMatchWithoutExhaustingTheStack) {
  auto pattern = UrlPattern::parse("https://example.com/app/*");
  ASSERT_TRUE(pattern);
  const std::string tail(200000, 'x');
  EXPECT_TRUE(pattern->test("https://example.com/app/" + tail));
  EXPECT_FALSE(pattern->test("https://example.com/other/" + tail));

  // Segments and a lazy group over a long path: each position is visited once, whatever the pattern's nesting.
  auto segments = UrlPattern::parse("https://example.com/:first/:rest+/end");
  ASSERT_TRUE(segments);
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "/seg";
  auto address = url::parse("https://example.com" + path + "/end");
  ASSERT_TRUE(address);
  auto result = segments->exec(*address);
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ((*result)->pathname.groups[0].second, "seg");
  EXPECT_EQ((*result)->pathname.groups[1].second->size(), path.size() - 5);
  EXPECT_FALSE(segments->test("https://example.com" + path));
}

TEST(UrlPattern, UnparsableAddressesDoNotMatch) {
  auto pattern = UrlPattern::parse("https://*/*");
  ASSERT_TRUE(pattern);
  EXPECT_FALSE(pattern->test("not a url"));
  EXPECT_TRUE(pattern->test("/x", std::string_view("https://example.com")));
  EXPECT_FALSE(pattern->test("/x", std::string_view("also not a url")));
}

}  // namespace
}  // namespace nolva::permissions
