// The Chromium shell's pure parts: protocol encodings, the command line, the data folder.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/chromium/base64.hpp"
#include "platform/chromium/browser_process.hpp"
#include "platform/chromium/launch_arguments.hpp"
#include "platform/chromium/request_interception.hpp"
#include "platform/chromium/shell_script.hpp"

namespace nolva::chromium {
namespace {

shell::Bytes bytes(std::string_view text) { return shell::Bytes(text.begin(), text.end()); }

TEST(Base64, RoundTripsEveryLengthAndRejectsMalformedText) {
  const struct {
    std::string_view plain;
    std::string_view encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
    shell::Bytes decoded;
    ASSERT_TRUE(base64_decode_append(c.encoded, decoded)) << c.encoded;
    EXPECT_EQ(decoded, bytes(c.plain));
  }
  shell::Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  shell::Bytes back;
  ASSERT_TRUE(base64_decode_append(base64_encode(all), back));
  EXPECT_EQ(back, all);
  for (std::string_view bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) {
    shell::Bytes out{1, 2};
    EXPECT_FALSE(base64_decode_append(bad, out)) << bad;
    EXPECT_EQ(out, (shell::Bytes{1, 2})) << bad;
  }
}

TEST(PausedRequest, BecomesAPortableRequestWithOrderedHeadersAndBody) {
  const auto request = Json::parse(R"({
    "url": "http://ipc.localhost/cmd", "method": "POST",
    "headers": {"Origin": "https://app.example", "Content-Type": "application/octet-stream", "Host-Callback": "7"},
    "hasPostData": true,
    "postDataEntries": [{"bytes": "AAH/"}, {"bytes": "Zm9v"}]
  })");
  auto converted = web_request_head_from(request);
  EXPECT_TRUE(converted.body.empty());
  read_request_body(request, converted.body);
  EXPECT_EQ(converted.method, "POST");
  EXPECT_EQ(converted.url, "http://ipc.localhost/cmd");
  const shell::Headers expected{
      {"Origin", "https://app.example"}, {"Content-Type", "application/octet-stream"}, {"Host-Callback", "7"}};
  EXPECT_EQ(converted.headers, expected);
  EXPECT_EQ(converted.body, (shell::Bytes{0, 1, 255, 'f', 'o', 'o'}));

  // A body streamed from a ReadableStream arrives without bytes; broken data counts as no body.
  const auto body_of = [](const char* text) {
    shell::Bytes body;
    read_request_body(Json::parse(text), body);
    return body;
  };
  EXPECT_TRUE(body_of(R"({"method":"POST","url":"x","hasPostData":true,"postDataEntries":[{}]})").empty());
  EXPECT_TRUE(body_of(R"({"method":"POST","url":"x","postDataEntries":[{"bytes":"Zm9v"},{"bytes":"**"}]})").empty());
  EXPECT_TRUE(web_request_head_from(Json::parse(R"({"method":"GET"})")).url.empty());
}

TEST(Fulfilment, CarriesStatusHeadersInOrderAndBodyAndGivesDocumentsThePolicy) {
  const shell::WebResponse response{201, {{"B", "2"}, {"A", "1"}}, bytes("hi")};
  const auto plain = fulfil_parameters("r1", response, false);
  EXPECT_EQ(plain["requestId"], "r1");
  EXPECT_EQ(plain["responseCode"], 201);
  EXPECT_EQ(plain["body"], "aGk=");
  ASSERT_EQ(plain["responseHeaders"].size(), 2u);
  EXPECT_EQ(plain["responseHeaders"][0]["name"], "B");
  EXPECT_EQ(plain["responseHeaders"][1]["value"], "1");

  const auto document = fulfil_parameters("r2", response, true);
  ASSERT_EQ(document["responseHeaders"].size(), 3u);
  EXPECT_EQ(document["responseHeaders"][2]["name"], "Content-Security-Policy");
  const std::string policy = document["responseHeaders"][2]["value"];
  EXPECT_TRUE(policy.starts_with("sandbox "));
  EXPECT_EQ(policy.find("allow-popups"), std::string::npos);
  for (const char* needed : {"allow-scripts", "allow-same-origin", "allow-forms", "allow-downloads", "allow-modals"}) {
    EXPECT_NE(policy.find(needed), std::string::npos) << needed;
  }

  // Delivered again whole: the body arrives decoded, so wire encoding and length go.
  const auto again = network_document_parameters(
      "r4", 404, Json::parse(R"([{"name":"Content-Encoding","value":"gzip"},{"name":"Set-Cookie","value":"a=b"},
                      {"name":"content-length","value":"9"},{"name":"Transfer-Encoding","value":"chunked"}])"),
      Json::parse(R"({"body":"hi","base64Encoded":false})"));
  EXPECT_EQ(again["responseCode"], 404);
  EXPECT_EQ(again["body"], "aGk=");
  const Json kept = {{{"name", "Set-Cookie"}, {"value", "a=b"}},
                     {{"name", "Content-Security-Policy"}, {"value", kNoNewWindowsPolicy}}};
  EXPECT_EQ(again["responseHeaders"], kept);
  const auto binary =
      network_document_parameters("r5", 200, Json::array(), Json::parse(R"({"body":"AAE=","base64Encoded":true})"));
  EXPECT_EQ(binary["body"], "AAE=");
}

TEST(LaunchArguments, HeadlessAndAppWindow) {
  LaunchSettings settings;
  settings.headless = true;
  settings.user_data_dir = "/data/ai.example.app";
  settings.no_sandbox = true;
  settings.user_agent = "Agent/1 (test)";
  const auto headless = launch_arguments(settings);
  auto has = [](const std::vector<std::string>& args, std::string_view arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
  };
  for (const char* arg : {"--remote-debugging-pipe", "--no-first-run", "--disable-background-networking",
                          "--disable-component-update", "--disable-sync", "--disable-quic", "--headless",
                          "--no-sandbox", "--user-data-dir=/data/ai.example.app", "--user-agent=Agent/1 (test)"}) {
    EXPECT_TRUE(has(headless, arg)) << arg;
  }
  EXPECT_FALSE(std::any_of(headless.begin(), headless.end(), [](const auto& a) { return a.starts_with("--app="); }));

  settings.headless = false;
  settings.no_sandbox = false;
  settings.user_data_dir.reset();
  settings.user_agent.reset();
  settings.window_title = "Nolva \xE2\x80\x94 Zarurer Erezade";
  const auto headed = launch_arguments(settings);
  EXPECT_FALSE(has(headed, "--headless"));
  EXPECT_FALSE(has(headed, "--no-sandbox"));
  EXPECT_TRUE(has(headed, "--test-type"));
  EXPECT_TRUE(has(headed, "--window-size=1240,860"));
  EXPECT_TRUE(
      has(headed, "--app=data:text/html;charset=utf-8,%3Ctitle%3ENolva%20%E2%80%94%20Zarurer%20Erezade%3C%2Ftitle%3E"));
  EXPECT_FALSE(std::any_of(headed.begin(), headed.end(), [](const auto& a) {
    return a.starts_with("--user-data-dir") || a.starts_with("--user-agent");
  }));
}

TEST(AdditionalBrowserArguments, SplitLikeACommandLine) {
  const struct {
    std::string_view text;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"--remote-debugging-port=9222", {"--remote-debugging-port=9222"}},
      {" --a  --b\t--c ", {"--a", "--b", "--c"}},
      {"--host-resolver-rules=\"MAP app.example 127.0.0.1:8443\" --x",
       {"--host-resolver-rules=MAP app.example 127.0.0.1:8443", "--x"}},
      {"\"\" --y", {"", "--y"}},
      {"--open=\"no end", {"--open=no end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_browser_arguments(c.text), c.arguments) << c.text;
}

TEST(UserDataDir, IsThePerUserDataFolderJoinedWithTheIdentifier) {
  const auto id = "ai.quillmere.nolva";
  EXPECT_EQ(*user_data_dir_for(id, "/x/data", "/home/u"), "/x/data/ai.quillmere.nolva");
  EXPECT_EQ(*user_data_dir_for(id, "/x/data/", "/home/u"), "/x/data/ai.quillmere.nolva");
  // A relative XDG_DATA_HOME is invalid by its own rules and is ignored.
  EXPECT_EQ(*user_data_dir_for(id, "relative", "/home/u"), "/home/u/.local/share/ai.quillmere.nolva");
  EXPECT_EQ(*user_data_dir_for(id, std::nullopt, "/home/u"), "/home/u/.local/share/ai.quillmere.nolva");
  EXPECT_FALSE(user_data_dir_for(id, std::nullopt, std::nullopt));
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(user_data_dir_for(bad, "/x", "/h")) << bad;
}

TEST(BindingPayload, SeparatesMessagesFromWindowEvents) {
  EXPECT_EQ(parse_binding_payload("mhello").kind, BindingKind::message);
  EXPECT_EQ(parse_binding_payload("mhello").text, "hello");
  EXPECT_EQ(parse_binding_payload("m").text, "");
  EXPECT_EQ(parse_binding_payload("f").kind, BindingKind::focus);
  EXPECT_EQ(parse_binding_payload("b").kind, BindingKind::blur);
  EXPECT_EQ(parse_binding_payload("").kind, BindingKind::unknown);
  EXPECT_EQ(parse_binding_payload("x").kind, BindingKind::unknown);
}

TEST(LocateBrowser, TakesAPathAsGivenAndLooksUpBareNames) {
  EXPECT_FALSE(locate_browser("/nonexistent/chromium").has_value());
  EXPECT_EQ(locate_browser("/bin/sh"), "/bin/sh");
  EXPECT_FALSE(locate_browser("no-such-browser-anywhere").has_value());
  const auto found = locate_browser("sh");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->ends_with("/sh"));
}

}  // namespace
}  // namespace nolva::chromium
