/*
 * Covers the message transport, in which a page posts one JSON record and is answered by a script
 * evaluated in it. Reading a record ends in one of three outcomes: a request, a refusal with a
 * text, or a wrong key. The answer side turns a response into a call of the success or the error
 * callback, and sends large bodies through the channel queue unless the custom scheme is blocked.
 * The last test covers how long JSON text is wrapped for use in a script.
 */
#include "host/fallback_message.hpp"

#include <gtest/gtest.h>

#include "host/page_call.hpp"

namespace nolva::host {
namespace {

constexpr const char* kKey = "rUn-KeY.0123456789ab";
constexpr const char* kPage = "https://app.example.com/dashboard/agents";

// The optional counter records how often the key predicate is asked, which lets a test prove that
// the key was examined and how many times.
FallbackMessageOutcome read(const std::string& message, int* key_tests = nullptr) {
  return read_fallback_message(message, kPage, [key_tests](std::string_view candidate) {
    if (key_tests) ++*key_tests;
    return candidate == kKey;
  });
}

// The key member is put last, so members must be empty or end with a comma; otherwise the text is
// not valid JSON and the test would meet a parse error instead.
std::string with_key(const std::string& members) { return "{" + members + R"("__HOST_INVOKE_KEY__":")" + kKey + "\"}"; }

TEST(FallbackMessage, ReadsTheRecord) {
  auto outcome = read(with_key(R"("cmd":"version","callback":4294967295,"error":0,"payload":[1,"a"],)"
                               R"("options":{"headers":{"Host-Channel-Id":"3"},"customProtocolIpcBlocked":true},)"));
  auto* message = std::get_if<FallbackRequest>(&outcome);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->request.command, "version");
  EXPECT_EQ(message->request.callback, 4294967295u);
  EXPECT_EQ(message->request.error, 0u);
  EXPECT_EQ(std::get<nlohmann::json>(message->request.body), nlohmann::json::parse(R"([1,"a"])"));
  EXPECT_EQ(message->request.headers, (shell::Headers{{"Host-Channel-Id", "3"}}));
  EXPECT_EQ(message->request.page_url.href(), kPage);
  EXPECT_TRUE(message->custom_scheme_blocked);
}

TEST(FallbackMessage, OptionsAndPayloadMayBeAbsent) {
  auto outcome = read(with_key(R"("cmd":"x","callback":1,"error":2,)"));
  auto* message = std::get_if<FallbackRequest>(&outcome);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->request.headers.empty());
  EXPECT_FALSE(message->custom_scheme_blocked);
  // An absent payload reads as an empty object, not as null, so a command always finds a JSON
  // value in the body.
  EXPECT_EQ(std::get<nlohmann::json>(message->request.body), nlohmann::json::object());
}

TEST(FallbackMessage, Refusals) {
  // Rows built with with_key carry the right key, so their refusal concerns another member. The
  // row without a key is refused by name and is not treated as a wrong key. The values -1 and
  // 4294967296 lie just outside the unsigned 32-bit range on either side.
  const struct {
    std::string message;
    const char* text;
  } cases[] = {
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
       "'[', '{', or a literal"},
      {"[1]", "invalid bridge message: expected a JSON object"},
      {R"({"cmd":"x","callback":1,"error":2})", "invalid bridge message: missing field __HOST_INVOKE_KEY__"},
      {with_key(R"("callback":1,"error":2,)"), "invalid bridge message: missing field cmd"},
      {with_key(R"("cmd":"x","callback":-1,"error":2,)"),
       "invalid bridge message: callback must be an unsigned 32-bit number"},
      {with_key(R"("cmd":"x","callback":1,"error":4294967296,)"),
       "invalid bridge message: error must be an unsigned 32-bit number"},
      {with_key(R"("cmd":"x","callback":1,"error":2,"options":{"headers":{"a":1}},)"),
       "invalid bridge message: header a must be a string"},
  };
  for (const auto& c : cases) {
    auto outcome = read(c.message);
    auto* refusal = std::get_if<MessageRefusal>(&outcome);
    ASSERT_NE(refusal, nullptr) << c.message;
    EXPECT_EQ(refusal->text, c.text) << c.message;
  }
}

TEST(FallbackMessage, WrongKeyIsDroppedBeforeOtherMembersAreRead) {
  int key_tests = 0;
  // The key differs from the right one only in the case of its last letter, and cmd is a number,
  // which is not a valid command name. Getting the wrong-key outcome shows that the key is tested
  // before cmd is looked at.
  auto outcome = read(R"({"cmd":17,"__HOST_INVOKE_KEY__":"rUn-KeY.0123456789aB"})", &key_tests);
  EXPECT_TRUE(std::holds_alternative<WrongBridgeKey>(outcome));
  EXPECT_EQ(key_tests, 1);
}

class FallbackAnswer : public ::testing::Test {
 protected:
  ChannelDataQueue queue;

  // The two callback ids differ, so the number in the script shows which one was chosen: 10 for
  // success, 20 for an error.
  std::string answer(InvokeResponse response, std::string command = "x", bool blocked = false) {
    FallbackRequest request;
    request.request.command = std::move(command);
    request.request.callback = 10;
    request.request.error = 20;
    request.custom_scheme_blocked = blocked;
    return fallback_answer_script(request, std::move(response), queue);
  }
};

TEST_F(FallbackAnswer, Forms) {
  const std::string run = "window.__HOST_INTERNALS__.runCallback(";
  EXPECT_EQ(answer(InvokeResponse::error_text("no")), run + "20, \"no\")");
  EXPECT_EQ(answer(InvokeResponse::success(JsonText{"42"})), run + "10, 42)");
  EXPECT_EQ(answer(InvokeResponse::success(JsonText{"{\"a\":1}"})), run + "10, {\"a\":1})");
  EXPECT_EQ(answer(InvokeResponse::success(Bytes{1, 2})), run + "10, new Uint8Array([1,2]).buffer)");
  // The channel fetch and a blocked scheme never go through a channel: bytes become a JSON array.
  EXPECT_EQ(answer(InvokeResponse::success(Bytes{1, 2}), "plugin:__HOST_CHANNEL__|fetch"), run + "10, [1,2])");
  EXPECT_EQ(answer(InvokeResponse::success(Bytes{1, 2}), "x", true), run + "10, [1,2])");
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(FallbackAnswer, LargeBodiesGoThroughOneChannelFetchUnlessBlocked) {
  // The text is 9002 characters long: above the 8192 at which JSON goes through the channel, yet
  // below the 10240 at which it would be wrapped in JSON.parse. The blocked case can therefore
  // expect it unchanged inside the call.
  const std::string big = "[" + std::string(9000, ' ') + "]";
  const auto script = answer(InvokeResponse::success(JsonText{big}));
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_NE(script.find("invoke(\"plugin:__HOST_CHANNEL__|fetch\", null, { headers: { \"Host-Channel-Id\": '0' } })"),
            std::string::npos)
      << script;
  const auto blocked = answer(InvokeResponse::success(JsonText{big}), "x", true);
  EXPECT_EQ(blocked, "window.__HOST_INTERNALS__.runCallback(10, " + big + ")");
  // Still the one item from the first answer: the blocked answer stored nothing.
  EXPECT_EQ(queue.size(), 1u);
  // Plain JSON that is not an object or array is never channelled, however long.
  const std::string long_string = "\"" + std::string(20000, 'a') + "\"";
  EXPECT_EQ(answer(InvokeResponse::success(JsonText{long_string})),
            "window.__HOST_INTERNALS__.runCallback(10, " + long_string + ")");
}

TEST(JsonValueExpression, WrapsLongObjectsAndArrays) {
  // Brackets and quotes make up 4 of the 10240 characters. Text of exactly this size stays as it
  // is; wrapping starts one character later.
  const std::string at_threshold = "[\"" + std::string(10240 - 4, 'x') + "\"]";
  ASSERT_EQ(at_threshold.size(), 10240u);
  EXPECT_EQ(json_value_expression(at_threshold), at_threshold);
  // One character over the threshold at 10241, and filled with single quotes because each of them
  // needs a backslash inside the single-quoted literal.
  const std::string above = "[\"" + std::string(10240 - 3, '\'') + "\"]";
  const auto wrapped = json_value_expression(above);
  EXPECT_TRUE(wrapped.starts_with("JSON.parse('[\"\\'\\'"));
  EXPECT_TRUE(wrapped.ends_with("\\'\"]')"));
  // The 14 characters of the empty call, plus 10241 of text, plus one backslash for each of the
  // 10237 quotes.
  EXPECT_EQ(wrapped.size(), std::string("JSON.parse('')").size() + above.size() + 10240 - 3);
  // Length alone does not cause wrapping: a number stays bare at 20000 digits.
  const std::string long_number(20000, '1');
  EXPECT_EQ(json_value_expression(long_number), long_number);
  // Past the literal limit the text stays a plain expression; the limit counts escaped characters.
  EXPECT_EQ(json_value_expression(above, above.size() + 10240 - 3), wrapped);
  EXPECT_EQ(json_value_expression(above, above.size() + 10240 - 4), above);
}

}  // namespace
}  // namespace nolva::host
