/*
 * Covers the reading of a scheme request into an InvokeRequest or a refusal text, and the helpers
 * it rests on: the wrong key test, the command taken from the address, header values and JSON
 * quoting. Most tests start from one good request and change a single header or the body, so the
 * outcome can be put down to that change. The order of the refusals is tested as well, since a
 * request with several faults reports only the first. The wrong key test is a separate step that
 * looks at the headers alone.
 */
#include "host/scheme_request.hpp"

#include <gtest/gtest.h>

#include "host/header_value.hpp"
#include "host/json_reading.hpp"

namespace nolva::host {
namespace {

constexpr const char* kKey = "rUn-KeY.0123456789ab";

// Counts its calls when given a counter, which then has to outlive the returned function. With
// none it only compares.
KeyTest key_test(int* calls = nullptr) {
  return [calls](std::string_view candidate) {
    if (calls) ++*calls;
    return candidate == kKey;
  };
}

// The error id uses both a leading plus and the largest 32-bit value, so the plain success case
// covers these limits too.
shell::WebRequest good_request() {
  return {"POST",
          "ipc://localhost/plugin%3Awindow%7Cstart_dragging",
          {{"Content-Type", "application/json"},
           {"Host-Invoke-Key", kKey},
           {"Origin", "https://app.example.com"},
           {"Host-Callback", "1"},
           {"Host-Error", "+4294967295"}},
          shell::Bytes{'{', '}'}};
}

// Removes every header spelled exactly like `name`, then appends the new value at the end. With no
// value the header is simply missing.
shell::WebRequest with_header(std::string name, std::optional<std::string> value) {
  auto request = good_request();
  std::erase_if(request.headers, [&](const shell::Header& h) { return h.name == name; });
  if (value) request.headers.push_back({name, *value});
  return request;
}

// Returns a marker text for a request that was read, so a comparison fails with a clear message
// instead of using a null pointer.
std::string refusal_of(const shell::WebRequest& request) {
  auto outcome = read_scheme_request(request);
  auto* refusal = std::get_if<SchemeRefusal>(&outcome);
  return refusal ? refusal->text : std::string("<no refusal>");
}

TEST(SchemeRequest, ReadsAGoodRequest) {
  auto outcome = read_scheme_request(good_request());
  auto* request = std::get_if<InvokeRequest>(&outcome);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, "plugin:window|start_dragging");
  EXPECT_EQ(request->callback, 1u);
  EXPECT_EQ(request->error, 4294967295u);
  // The origin has no path; parsing it as a URL adds the final slash.
  EXPECT_EQ(request->page_url.href(), "https://app.example.com/");
  EXPECT_EQ(std::get<nlohmann::json>(request->body), nlohmann::json::object());
  // The key goes no further than the key test.
  EXPECT_FALSE(shell::find_header(request->headers, "Host-Invoke-Key"));
  // Headers are found whatever their case, and all but the key are passed on.
  EXPECT_EQ(shell::find_header(request->headers, "host-callback"), "1");
}

TEST(SchemeRequest, RefusalTexts) {
  // A value with a byte that is not visible ASCII `must be a string`; a readable one that is not a
  // number `must be a numeric string`. 4294967296 is one more than 32 bits hold. `null` is what
  // browsers send for an opaque origin, and it does not parse as a URL. The last case shows that
  // the media type is put in lower case and loses its parameters.
  const struct {
    const char* header;
    std::optional<std::string> value;
    const char* text;
  } cases[] = {
      {"Host-Invoke-Key", std::nullopt, "missing Host-Invoke-Key header"},
      {"Host-Invoke-Key", "k\x7f", "Host invoke key header value must be a string"},
      {"Origin", std::nullopt, "missing Origin header"},
      {"Origin", "https://caf\xc3\xa9.example", "Origin header value must be a string"},
      {"Origin", "not a url", "Origin header is not a valid URL"},
      {"Origin", "null", "Origin header is not a valid URL"},
      {"Host-Callback", std::nullopt, "missing Host-Callback header"},
      {"Host-Callback", "1\n", "Host callback header value must be a string"},
      {"Host-Callback", "abc", "Host callback header value must be a numeric string"},
      {"Host-Callback", "4294967296", "Host callback header value must be a numeric string"},
      {"Host-Callback", "-1", "Host callback header value must be a numeric string"},
      {"Host-Callback", "", "Host callback header value must be a numeric string"},
      {"Host-Error", std::nullopt, "missing Host-Error header"},
      {"Host-Error", "\x01", "Host error header value must be a string"},
      {"Host-Error", " 1", "Host error header value must be a numeric string"},
      {"Content-Type", "application", "unknown content type"},
      {"Content-Type", "text/plain", "content type text/plain is not implemented"},
      {"Content-Type", "Text/Plain; charset=UTF-8", "content type text/plain is not implemented"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_of(with_header(c.header, c.value)), c.text) << c.header << ": " << c.value.value_or("<none>");
  }
}

TEST(SchemeRequest, RefusalsComeInOrder) {
  auto request = good_request();
  // No Origin and a bad callback value: Origin is read first, so the bad number goes unmentioned.
  request.headers = {{"Host-Invoke-Key", kKey}, {"Host-Callback", "x"}};
  EXPECT_EQ(refusal_of(request), "missing Origin header");
  // A missing callback is likewise reported before the bad error id that follows it.
  request.headers = {{"Host-Invoke-Key", kKey}, {"Origin", "https://a.example"}, {"Host-Error", "x"}};
  EXPECT_EQ(refusal_of(request), "missing Host-Callback header");
  // Without a key the content type is still reported first, as it comes first.
  request.headers = {{"Content-Type", "nonsense"}};
  EXPECT_EQ(refusal_of(request), "unknown content type");
  request.headers = {{"Content-Type", "application/json"}};
  EXPECT_EQ(refusal_of(request), "missing Host-Invoke-Key header");
}

// Neither case is a refusal: the body is passed on as raw bytes, without any attempt to parse it.
TEST(SchemeRequest, ContentTypeThatIsMissingOrNotAsciiIsOctetStream) {
  for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{"t\xc3\xa9xt/x"}}) {
    auto request = with_header("Content-Type", value);
    request.body = {1, 2, 3};
    auto outcome = read_scheme_request(request);
    ASSERT_TRUE(std::holds_alternative<InvokeRequest>(outcome));
    EXPECT_EQ(std::get<Bytes>(std::get<InvokeRequest>(outcome).body), (Bytes{1, 2, 3}));
  }
}

TEST(SchemeRequest, JsonBodies) {
  auto request = good_request();
  // An empty body counts as an empty object, although an empty text is not valid JSON.
  request.body.clear();
  EXPECT_EQ(std::get<nlohmann::json>(std::get<InvokeRequest>(read_scheme_request(request)).body),
            nlohmann::json::object());
  // Eleven characters long, so the end of input is reported at column 12.
  const std::string text = R"({"a": [1, 2)";
  request.body.assign(text.begin(), text.end());
  EXPECT_EQ(refusal_of(request),
            "parse error at line 1, column 12: syntax error while parsing array - unexpected end of input; "
            "expected ']'");
}

TEST(SchemeRequest, WrongKeyIsDroppedBeforeAnythingElseIsRead) {
  int calls = 0;
  // A wrong last letter, a different text, and the right key with a space after it: the value is
  // compared as it stands, without trimming.
  for (const char* key : {"rUn-KeY.0123456789aB", "0000000000000000000", "rUn-KeY.0123456789ab "}) {
    auto request = with_header("Host-Invoke-Key", key);
    // Faults that would otherwise be reported first make no difference.
    request.headers.push_back({"Content-Type", "no type"});
    request.url = "ipc://localhost/%FF";
    EXPECT_TRUE(carries_wrong_key(request.headers, key_test(&calls))) << key;
  }
  // One call for each wrong key, so the candidate is tested once and not again.
  EXPECT_EQ(calls, 3);
  // The run's key, and no readable key at all, are not a wrong key: the request goes on to be read.
  EXPECT_FALSE(carries_wrong_key(good_request().headers, key_test(&calls)));
  // With no key, or one that is not visible ASCII, the key test is not called at all. Only the
  // right key above adds to the count, which goes from 3 to 4.
  EXPECT_FALSE(carries_wrong_key(with_header("Host-Invoke-Key", std::nullopt).headers, key_test(&calls)));
  EXPECT_FALSE(carries_wrong_key(with_header("Host-Invoke-Key", "caf\xC3\xA9").headers, key_test(&calls)));
  EXPECT_EQ(calls, 4);
}

TEST(SchemeRequest, CommandFromAddress) {
  // The query and fragment are cut off and the path is percent-decoded, so `%2F` and a plain slash
  // come out alike. A byte that is not UTF-8 becomes the replacement character, and a broken
  // escape such as `%zz` stays as it is. With no path the command is empty.
  const struct {
    const char* address;
    const char* command;
  } cases[] = {
      {"ipc://localhost/x", "x"},
      {"ipc://localhost/version?query#f", "version"},
      {"ipc://localhost/plugin%3A__HOST_CHANNEL__%7Cfetch", "plugin:__HOST_CHANNEL__|fetch"},
      {"ipc://localhost/a%2Fb/c", "a/b/c"},
      {"ipc://localhost/%E2%9C%93", "\xE2\x9C\x93"},
      {"ipc://localhost/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"ipc://localhost/%zz", "%zz"},
      {"ipc://localhost", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(command_from_address(c.address), c.command) << c.address;
}

// One plus sign and leading zeros are fine, but a second sign, a space or anything after the
// digits is not. Too large a number is refused instead of wrapping round. Space and tab count as
// visible.
TEST(HeaderValue, NumbersAndVisibleAscii) {
  EXPECT_EQ(parse_u32("0"), 0u);
  EXPECT_EQ(parse_u32("+7"), 7u);
  EXPECT_EQ(parse_u32("007"), 7u);
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  for (const char* bad : {"", "+", "++1", "4294967296", "99999999999999999999", "1.0", "0x1", "1 "}) {
    EXPECT_FALSE(parse_u32(bad)) << bad;
  }
  EXPECT_TRUE(is_visible_ascii("a b\t~!"));
  EXPECT_FALSE(is_visible_ascii("a\x7f"));
  EXPECT_FALSE(is_visible_ascii("\xc3\xa9"));
  EXPECT_FALSE(is_visible_ascii("\r"));
}

}  // namespace
}  // namespace nolva::host

namespace nolva::host {
namespace {

TEST(JsonString, QuotesAnyText) {
  for (std::string_view text : {"Command x not allowed by ACL", "a\"b\\c\n\x01\x7f", "caf\xc3\xa9 \xe2\x9c\x93", ""}) {
    // Parsing the quoted text has to give back the same string, whichever escapes were used.
    EXPECT_EQ(nlohmann::json::parse(json_string(text)), nlohmann::json(text)) << text;
  }
  EXPECT_EQ(json_string("q\"\\\t"), R"("q\"\\\u0009")");
  // The library's own writer throws by default on a byte that is not UTF-8; here it becomes the
  // replacement character, so that any text can be quoted.
  EXPECT_EQ(json_string("a\xff"), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace nolva::host
