// The DevTools pipe's reader hands over exactly the messages the JSON reader accepts, each with what its members
// hold: strings taken out are checked like the rest (a fault drops the message), member names are read through
// their escapes, the last of a repeated member counts, and the body's base64 is read through any escape.

#include "platform/chromium/devtools_message_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nolva::chromium {
namespace {

struct Read {
  bool delivered = false;
  Json message;
  MessageExtracts extracts;
};

// The one message of `text`, fed in pieces of `piece` bytes and followed by a message that must always arrive.
Read read_one(const std::string& text, std::size_t piece) {
  const std::string stream = text + '\0' + R"({"method":"Page.loadEventFired"})" + '\0';
  DevToolsMessageReader reader;
  std::vector<Read> out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    EXPECT_TRUE(reader.feed(std::string_view(stream).substr(at, piece), [&](Json message, MessageExtracts extracts) {
      out.push_back({true, std::move(message), std::move(extracts)});
      return true;
    }));
  }
  EXPECT_FALSE(out.empty());
  if (out.empty() || out.back().message != Json::parse(R"({"method":"Page.loadEventFired"})")) return {};
  out.pop_back();
  return out.size() == 1 ? std::move(out[0]) : Read{};
}

std::string binding(const std::string& params) {
  return R"({"method":"Runtime.bindingCalled","params":{)" + params + "}}";
}
std::string paused(const std::string& request) {
  return R"({"method":"Fetch.requestPaused","params":{"requestId":"r","request":{)" + request + "}}}";
}

TEST(DevToolsMessageReader, AgreesWithTheJsonReaderOnWhatEachMemberHolds) {
  const struct {
    const char* what;
    std::string text;
    bool delivered;
    std::string payload;
    std::string body;
  } cases[] = {
      // Faults only inside a string taken out: the message is not JSON, so it is dropped.
      {"payload with ill-formed UTF-8", binding("\"payload\":\"a\xff\""), false, "", ""},
      {"payload with an overlong form", binding("\"payload\":\"a\xc0\xaf\""), false, "", ""},
      {"payload with an encoded surrogate", binding("\"payload\":\"a\xed\xa0\x80\""), false, "", ""},
      {"payload with a raw control character", binding("\"payload\":\"a\x01\""), false, "", ""},
      {"postData with ill-formed UTF-8", paused(R"("postData":"\xe2\x82")"), false, "", ""},
      {"postData with a bad escape", paused(R"("postData":"\q")"), false, "", ""},
      {"body entry with a raw control character",
       paused(R"("postDataEntries":[{"bytes":"Zm9v)"
              "\x09"
              R"("}])"),
       false, "", ""},
      {"body entry with a lone surrogate", paused(R"("postDataEntries":[{"bytes":"\ud800"}])"), false, "", ""},
      // Well-formed UTF-8 of every length stays.
      {"payload in UTF-8", binding("\"payload\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\""), true,
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", ""},
      // Member names written with escapes.
      {"escaped payload name", binding(R"("p\u0061yload":"x")"), true, "x", ""},
      {"escaped params name", R"({"\u0070arams":{"payload":"x"}})", true, "x", ""},
      {"escaped entries and bytes names", paused(R"("postData\u0045ntries":[{"byt\u0065s":"Zm9v"}])"), true, "", "foo"},
      {"a name that only starts like one", binding(R"("payload\u0000":"x")"), true, "", ""},
      // Repeated members: the last one counts.
      {"repeated payload", binding(R"("payload":"first","payload":"second")"), true, "second", ""},
      {"payload repeated as a number", binding(R"("payload":"first","payload":2)"), true, "", ""},
      {"params repeated", R"({"params":{"payload":"first"},"params":{"name":"b"}})", true, "", ""},
      {"bytes repeated in one entry", paused(R"("postDataEntries":[{"bytes":"YQ==","bytes":"Zm9v"},{"bytes":"YQ=="}])"),
       true, "", "fooa"},
      {"a bad entry replaced by a good one", paused(R"("postDataEntries":[{"bytes":"**","bytes":"Zm9v"}])"), true, "",
       "foo"},
      {"entries repeated", paused(R"("postDataEntries":[{"bytes":"Zm9v"}],"postDataEntries":[{"bytes":"YQ=="}])"), true,
       "", "a"},
      {"request repeated without entries", paused(R"("postDataEntries":[{"bytes":"Zm9v"}]},"request":{"url":"u")"),
       true, "", ""},
      // Base64 written with escapes other than \/.
      {"body with \\u escapes", paused(R"("postDataEntries":[{"bytes":"Zm\u0039v"}])"), true, "", "foo"},
      {"body with an escaped slash", paused(R"("postDataEntries":[{"bytes":"\/w=="}])"), true, "", "\xff"},
      {"body escaped to something not base64", paused(R"("postDataEntries":[{"bytes":"Zm9\n"}])"), true, "", ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.text.size() + 64}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      const Read read = read_one(c.text, piece);
      ASSERT_EQ(read.delivered, c.delivered);
      if (!c.delivered) continue;
      EXPECT_EQ(read.extracts.binding_payload, c.payload);
      EXPECT_EQ(std::string(read.extracts.request_body.begin(), read.extracts.request_body.end()), c.body);
      // The message is the JSON reader's, with the members taken out left empty.
      Json expected = Json::parse(c.text);
      auto& params = expected["params"];
      if (params.contains("payload") && params["payload"].is_string()) params["payload"] = "";
      if (params.contains("request") && params["request"].contains("postDataEntries")) {
        for (auto& entry : params["request"]["postDataEntries"]) {
          if (entry.contains("bytes")) entry["bytes"] = "";
        }
      }
      EXPECT_EQ(read.message, expected);
    }
  }
}

}  // namespace
}  // namespace nolva::chromium
