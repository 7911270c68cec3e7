#include "host/page_events.hpp"

#include <gtest/gtest.h>

#include "recording_webview.hpp"

namespace nolva::host {
namespace {

TEST(EventName, Validation) {
  for (const char* good : {"host://resize", "a", "Z-9_/:", "my-app:event/sub_1"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"", "a b", "a.b", "a'b", "é", "a\nb", "a\"b", "a)b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(EventEmit, ScriptDispatchesToTheListenersOfTheName) {
  const auto script = event_emit_script("host://resize", R"({ "width": 800, "height": 600 })");
  ASSERT_TRUE(script) << script.error().message;
  EXPECT_NE(script->find("listeners['host://resize']"), std::string::npos);
  EXPECT_NE(script->find(R"(dispatch({ event: 'host://resize', payload: {"height":600,"width":800} }, )"
                         "Object.keys(byId).map(Number))"),
            std::string::npos)
      << *script;
  EXPECT_EQ(event_emit_script("bad name", "1").error().message, "invalid event name: bad name");
  EXPECT_FALSE(event_emit_script("ok", "1); alert(1); (2"));
}

TEST(EventHub, EmitsToLiveWebViews) {
  EventHub hub;
  auto first = std::make_shared<testing::RecordingWebView>();
  auto second = std::make_shared<testing::RecordingWebView>();
  hub.attach(first);
  hub.attach(second);
  second.reset();
  EXPECT_TRUE(hub.emit("host://focus", "null"));
  EXPECT_FALSE(hub.emit("host focus", "null"));
  EXPECT_EQ(first->scripts().size(), 1u);
}

TEST(ListenerRegistration, Script) {
  const auto script = listener_registration_script("host://blur", 7, R"({"kind":"Any"})", 99);
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("byId[7] = { target: {\"kind\":\"Any\"}, handlerId: 99 }"), std::string::npos) << *script;
  EXPECT_FALSE(listener_registration_script("a'b", 1, "{}", 2));
}

}  // namespace
}  // namespace nolva::host
