// The Chromium shell's pure parts: protocol encodings, the command line, the data folder.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/chromium/base64.hpp"
#include "platform/chromium/browser_process.hpp"
#include "platform/chromium/devtools_message_reader.hpp"
#include "platform/chromium/launch_arguments.hpp"
#include "platform/chromium/request_interception.hpp"
#include "platform/chromium/webview_parity_script.hpp"

namespace nolva::chromium {
namespace {

// Exercises the conversion functions on literal inputs, with no browser and no event loop running.
// The paused-request and binding tests go through one helper, which cuts text into pieces, feeds
// them to a fresh message reader and returns each parsed message beside the bytes or text lifted
// out of it. A NUL byte ends each message, so inputs carry one explicitly. The remaining tests
// call a function and compare its result with a written-out value, or decode what was just
// encoded. They share no state and can run in any order, though the browser lookup at the end
// depends on the machine's file system.
shell::Bytes bytes(std::string_view text) { return shell::Bytes(text.begin(), text.end()); }

TEST(Base64, RoundTripsEveryLengthAndRejectsMalformedText) {
  const struct {
    std::string_view plain;
    std::string_view encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
  // The prefixes of "fooba" cover each remainder modulo three: "foob" leaves one byte over and
  // ends in "==", "fooba" leaves two and ends in "=", and "foo" needs no padding.
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
    shell::Bytes decoded;
    ASSERT_TRUE(base64_decode_append(c.encoded, decoded)) << c.encoded;
    EXPECT_EQ(decoded, bytes(c.plain));
  }
  // Every byte value takes part, so a sign or character-set mistake above 127 would show. 256 is
  // 85 * 3 + 1, so the last group is padded as well.
  shell::Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  shell::Bytes back;
  ASSERT_TRUE(base64_decode_append(base64_encode(all), back));
  EXPECT_EQ(back, all);
  // In order: padding one short, a single digit before the padding, a character outside the
  // alphabet, padding at the front, and text going on after a padded group.
  for (std::string_view bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) {
    // The decoder appends, so a failure must leave the caller's earlier bytes alone. "Zm9v!A==" is
    // the telling case: its first group decodes to "foo" before the bad character turns up, and
    // none of that may remain in the output.
    shell::Bytes out{1, 2};
    EXPECT_FALSE(base64_decode_append(bad, out)) << bad;
    EXPECT_EQ(out, (shell::Bytes{1, 2})) << bad;
  }
}

// Feeds the text to a reader in pieces of the given size; returns what reached the sink.
std::vector<std::pair<Json, MessageExtracts>> read_messages(std::string_view text, std::size_t piece) {
  // One reader serves all pieces of the text, because it has to remember a half-read message
  // between calls.
  DevToolsMessageReader reader;
  std::vector<std::pair<Json, MessageExtracts>> out;
  // The piece size must be above zero or this loop never ends. substr shortens the last piece when
  // the text runs out.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    // feed is expected to return true for broken messages too: dropping a message is not a failure
    // of the stream.
    EXPECT_TRUE(reader.feed(text.substr(at, piece), [&](Json message, MessageExtracts extracts) {
      out.emplace_back(std::move(message), std::move(extracts));
      return true;
    }));
  }
  return out;
}

TEST(PausedRequest, ArrivesAsHeadAndDecodedBodyInWhateverPiecesThePipeGives) {
  const std::string message = std::string(R"({"method":"Fetch.requestPaused","params":{"requestId":"r1",
    "request": {"url": "http://ipc.localhost/cmd", "method": "POST",
      "headers": {"Origin": "https://app.example", "Content-Type": "application/octet-stream", "Host-Callback": "7"},
      "postData": "\u0000\u0001\ufffd \"quoted\" foo", "hasPostData": true,
      "postDataEntries": [{"bytes": "AAH/"}, {"bytes": "Zm9v"}, {"bytes": "\/w=="}]},
    "frameId": "F", "resourceType": "Fetch"},"sessionId":"S"})") +
                              '\0';
  // Small pieces cut through names, escapes and base64 groups at shifting places; the last size
  // delivers the message and its NUL in a single call.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, message.size()}) {
    SCOPED_TRACE(piece);
    const auto messages = read_messages(message, piece);
    ASSERT_EQ(messages.size(), 1u);
    const auto& [json, extracts] = messages[0];
    EXPECT_EQ(json["sessionId"], "S");
    EXPECT_EQ(json["params"]["frameId"], "F");
    const auto& request = json["params"]["request"];
    EXPECT_EQ(request["postData"], "") << "the body's text copy is not kept";
    // The entries stay in the array with their text emptied, so the JSON keeps its shape while the
    // data travels only in the extracts.
    EXPECT_EQ(request["postDataEntries"], Json::parse(R"([{"bytes":""},{"bytes":""},{"bytes":""}])"));
    // The entries are joined in order: "AAH/" gives 0, 1, 255, "Zm9v" gives "foo", and "\/w==" is
    // unescaped to "/w==" before it decodes to 255.
    EXPECT_EQ(extracts.request_body, (shell::Bytes{0, 1, 255, 'f', 'o', 'o', 255}));
    EXPECT_TRUE(extracts.binding_payload.empty());
    const auto head = web_request_head_from(request);
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.url, "http://ipc.localhost/cmd");
    const shell::Headers expected{
        {"Origin", "https://app.example"}, {"Content-Type", "application/octet-stream"}, {"Host-Callback", "7"}};
    EXPECT_EQ(head.headers, expected);
    // The head is built from the JSON alone, so whoever needs the whole request has to add the
    // extracted body to it.
    EXPECT_TRUE(head.body.empty());
  }

  // A body streamed from a ReadableStream arrives without bytes; broken data counts as no body; the same member
  // names elsewhere in a message are kept as they are.
  const auto body_of = [](std::string entries) {
    const auto messages = read_messages(
        R"({"method":"Fetch.requestPaused","params":{"request":{"postDataEntries":)" + entries + "}}}" + '\0', 5);
    // The three nines stand for a wrong number of messages. Returning an empty body instead would
    // let the checks below pass although nothing had arrived.
    return messages.size() == 1 ? messages[0].second.request_body : shell::Bytes{9, 9, 9};
  };
  EXPECT_TRUE(body_of(R"([{}])").empty());
  // One bad entry discards the whole body, including the "foo" already decoded from the entry
  // before it.
  EXPECT_TRUE(body_of(R"([{"bytes":"Zm9v"},{"bytes":"**"}])").empty());
  EXPECT_TRUE(body_of(R"([{"bytes":"Zg="}])").empty());
  // JSON turns the double backslash into a single one, which is not a base64 character.
  EXPECT_TRUE(body_of(R"([{"bytes":"Zm\\9v"}])").empty());
  // Here the names sit under "result" instead of "params", so matching on the name alone would be
  // wrong. "kept" happens to be four valid base64 characters, so a mistaken extraction would leave
  // bytes in request_body.
  const auto elsewhere = read_messages(
      std::string(
          R"({"id":4,"result":{"postData":"kept","payload":"kept","request":{"postDataEntries":[{"bytes":"kept"}]}}})") +
          '\0',
      2);
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].first["result"]["postData"], "kept");
  EXPECT_EQ(elsewhere[0].first["result"]["payload"], "kept");
  EXPECT_EQ(elsewhere[0].first["result"]["request"]["postDataEntries"][0]["bytes"], "kept");
  EXPECT_TRUE(elsewhere[0].second.request_body.empty());
  // A missing member gives an empty field and no exception.
  EXPECT_TRUE(web_request_head_from(Json::parse(R"({"method":"GET"})")).url.empty());
}

TEST(BindingCall, PayloadIsUnescapedExactlyAndBrokenMessagesAreDroppedAlone) {
  // The protocol's escapes, written by an independent encoder (ASCII only, so every non-ASCII character and
  // every surrogate pair travels as \u escapes).
  const std::string payloads[] = {"m{\"cmd\":\"x\"}", "m\"\\/\b\f\n\r\t\x01\x1f",
                                  "m\u00e9\u2028\u2029 \xf0\x9f\x98\x80 \xe4\xb8\xad", "f", ""};
  for (const auto& payload : payloads) {
    SCOPED_TRACE(payload);
    const Json call = {{"method", "Runtime.bindingCalled"},
                       {"params", {{"name", "b"}, {"payload", payload}, {"executionContextId", 3}}}};
    const std::string text = call.dump(-1, ' ', true) + '\0';
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, text.size()}) {
      const auto messages = read_messages(text, piece);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].second.binding_payload, payload);
      EXPECT_EQ(messages[0].first["params"]["payload"], "");
      EXPECT_EQ(messages[0].first["params"]["executionContextId"], 3);
    }
  }
  // Lone or reversed surrogates, an unknown escape, bad hex, a message cut off by its end, text that is no
  // JSON: each message is dropped, and the next one still arrives.
  const std::string after = std::string(R"({"method":"Page.loadEventFired","params":{}})") + '\0';
  for (const std::string broken : {R"({"params":{"payload":"m\ud800"}})", R"({"params":{"payload":"m\ud800x"}})",
                                   R"({"params":{"payload":"m\udc00\ud800"}})", R"({"params":{"payload":"m\q"}})",
                                   R"({"params":{"payload":"m\u12g4"}})", R"({"params":{"payload":"m)",
                                   R"({"params":{"x":"y)", "not json", "}", R"({"a":1}})"}) {
    SCOPED_TRACE(broken);
    // The NUL after the broken text is where the reader picks up again, even when that text
    // stopped inside a string.
    const auto messages = read_messages(broken + '\0' + after, 3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first["method"], "Page.loadEventFired");
    // Several broken payloads had already yielded their "m" when they failed; that remnant must
    // not leak into the next message.
    EXPECT_TRUE(messages[0].second.binding_payload.empty());
  }
}

TEST(Base64Decoder, DecodesTextThatArrivesInPieces) {
  shell::Bytes all(1000);
  // Seven is odd, so the values run through all 256 bytes before repeating; index 37 gives 259,
  // stored as 3.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7);
  // These lengths leave two, zero and one bytes over after division by three, so the text ends in
  // "=", no padding and "==".
  for (std::size_t length : {std::size_t{998}, std::size_t{999}, std::size_t{1000}}) {
    const shell::Bytes plain(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = base64_encode(plain);
    // One and five are not multiples of four, so groups are split between calls, while 4096
    // exceeds the longest text of 1336 characters.
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
      Base64Decoder decoder;
      shell::Bytes out;
      for (std::size_t at = 0; at < text.size(); at += piece) {
        ASSERT_TRUE(decoder.feed(std::string_view(text).substr(at, piece), out));
      }
      // Only the caller knows that no more text follows, so the end is checked in a separate step
      // after the last piece.
      EXPECT_TRUE(decoder.finish());
      EXPECT_EQ(out, plain) << length << " in pieces of " << piece;
    }
  }
}

TEST(Fulfilment, CarriesStatusHeadersInOrderAndBodyAndNothingElse) {
  // B stands before A so that sorting the headers would be noticed. Comparing the whole object
  // also makes any additional member fail the test.
  const shell::WebResponse response{201, {{"B", "2"}, {"A", "1"}}, bytes("hi")};
  const auto plain = fulfil_parameters("r1", response);
  EXPECT_EQ(plain, Json::parse(R"({"requestId":"r1","responseCode":201,
      "responseHeaders":[{"name":"B","value":"2"},{"name":"A","value":"1"}],"body":"aGk="})"));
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

  // The settings object is reused, so each value that would add a switch has to be turned off or
  // reset first.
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
  // The title travels inside a data URL, percent-encoded byte by byte: the dash is three UTF-8
  // bytes and becomes %E2%80%94.
  EXPECT_TRUE(
      has(headed, "--app=data:text/html;charset=utf-8,%3Ctitle%3ENolva%20%E2%80%94%20Zarurer%20Erezade%3C%2Ftitle%3E"));
  // An unset option must leave its switch out entirely, so the search is by prefix and would also
  // find one with an empty value.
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
  // Quotes hold blanks together and are then removed, an empty pair still yields an empty
  // argument, and an unclosed quote runs to the end of the text.
  for (const auto& c : cases) EXPECT_EQ(split_browser_arguments(c.text), c.arguments) << c.text;
}

TEST(UserDataDir, IsThePerUserDataFolderJoinedWithTheIdentifier) {
  const auto id = "ai.quillmere.nolva";
  EXPECT_EQ(*user_data_dir_for(id, "/x/data", "/home/u"), "/x/data/ai.quillmere.nolva");
  EXPECT_EQ(*user_data_dir_for(id, "/x/data/", "/home/u"), "/x/data/ai.quillmere.nolva");
  // A relative XDG_DATA_HOME is invalid by its own rules and is ignored.
  EXPECT_EQ(*user_data_dir_for(id, "relative", "/home/u"), "/home/u/.local/share/ai.quillmere.nolva");
  EXPECT_EQ(*user_data_dir_for(id, std::nullopt, "/home/u"), "/home/u/.local/share/ai.quillmere.nolva");
  // With neither a data folder nor a home folder there is nothing to build on, so no value comes
  // back.
  EXPECT_FALSE(user_data_dir_for(id, std::nullopt, std::nullopt));
  // The identifier must be exactly one folder name: "" and "." would mean the data folder itself,
  // ".." its parent, and "a/b" a nested folder.
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(user_data_dir_for(bad, "/x", "/h")) << bad;
}

TEST(BindingPayload, SeparatesMessagesFromWindowEvents) {
  EXPECT_EQ(parse_binding_payload("mhello").kind, BindingKind::message);
  EXPECT_EQ(parse_binding_payload("mhello").text, "hello");
  // The first character is the tag and the rest is the text, so a lone "m" is a valid message with
  // empty text, whereas an empty payload has no tag and is unknown.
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
  // Which directory holds sh differs between machines, so only the end of the path is compared.
  const auto found = locate_browser("sh");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->ends_with("/sh"));
}

}  // namespace
}  // namespace nolva::chromium
