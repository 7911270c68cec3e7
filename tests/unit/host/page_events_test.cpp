/*
 * Checks how events get from the host to listeners in pages. An EventHub keeps the listener ids
 * registered for each attached web view, and emitting builds one script for each web view that has
 * listeners for the event, naming their ids. Registering evaluates a script too, so the tests
 * count scripts to tell deliveries from registrations. Names and payloads end up inside script
 * text, which is why both are validated first.
 */
#include "host/page_events.hpp"

#include <gtest/gtest.h>

#include "tests/support/stand_in_webview.hpp"

namespace nolva::host {
namespace {

// The name is put between single quotes in the script, so a quote, a line break or a parenthesis
// must not pass. Letters outside ASCII, the dot and the empty name are turned down as well.
TEST(EventName, Validation) {
  for (const char* good : {"host://resize", "a", "Z-9_/:", "my-app:event/sub_1"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"", "a b", "a.b", "a'b", "é", "a\nb", "a\"b", "a)b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(EventEmit, ScriptHandsTheGivenListenerIdsToTheDispatchFunction) {
  const std::uint32_t ids[] = {3, 4294967295u};
  // The payload is parsed and written out again rather than pasted: the spaces go and the members
  // come out sorted, `height` before `width`. The second id is the largest 32-bit value and must
  // not turn negative.
  const auto script = event_emit_script("host://resize", R"({ "width": 800, "height": 600 })", ids);
  ASSERT_TRUE(script) << script.error().message;
  EXPECT_NE(script->find(R"(dispatch({ event: 'host://resize', payload: {"height":600,"width":800} }, )"
                         "[3,4294967295])"),
            std::string::npos)
      << *script;
  // Nothing of the page's own listener object decides who receives the event.
  EXPECT_EQ(script->find("__internal_unstable_listeners_object_id__"), std::string::npos) << *script;
  EXPECT_EQ(event_emit_script("bad name", "1", {}).error().message, "invalid event name: bad name");
  // The payload has to be one complete JSON value. This one would otherwise close the call and add
  // code of its own.
  EXPECT_FALSE(event_emit_script("ok", "1); alert(1); (2", {}));
}

// Only listeners the host registered receive events, per web view and per document.
TEST(EventHub, DeliversToRegisteredListenersOnly) {
  EventHub hub;
  auto first = std::make_shared<nolva::testing::StandInWebView>();
  auto second = std::make_shared<nolva::testing::StandInWebView>();
  auto gone = std::make_shared<nolva::testing::StandInWebView>();
  hub.attach(first);
  hub.attach(second);
  hub.attach(gone);

  // True says that the name and payload were good, not that anybody received the event.
  EXPECT_TRUE(hub.emit("host://resize", R"({"width":1,"height":2})"));
  EXPECT_TRUE(first->scripts().empty() && second->scripts().empty());

  ASSERT_TRUE(hub.register_listener(*first, "host://resize", 7, R"({"kind":"Any"})", 99));
  ASSERT_TRUE(hub.register_listener(*first, "host://resize", 8, R"({"kind":"Any"})", 100));
  ASSERT_TRUE(hub.register_listener(*gone, "host://resize", 1, R"({"kind":"Any"})", 1));
  // The web view disappears while its listener is still registered; the next emit has to pass over
  // it and still succeed.
  gone.reset();
  ASSERT_EQ(first->scripts().size(), 2u);  // the two registrations
  EXPECT_TRUE(hub.emit("host://resize", R"({"width":1,"height":2})"));
  EXPECT_TRUE(hub.emit("host://move", R"({"x":1,"y":2})"));
  EXPECT_FALSE(hub.emit("host focus", "null"));
  EXPECT_FALSE(hub.emit("host://focus", "{"));
  // Of the four emits only the first adds a script, and its two listeners share it as `[7,8]`.
  ASSERT_EQ(first->scripts().size(), 3u);
  EXPECT_NE(first->scripts()[2].find("}, [7,8])"), std::string::npos) << first->scripts()[2];
  EXPECT_TRUE(second->scripts().empty());

  // After this the web view counts as having no listeners, as a new document in it would.
  hub.forget_listeners(*first);
  EXPECT_TRUE(hub.emit("host://resize", R"({"width":1,"height":2})"));
  EXPECT_EQ(first->scripts().size(), 3u);

  nolva::testing::StandInWebView stranger;
  // This web view was not attached, so the hub refuses the registration.
  EXPECT_FALSE(hub.register_listener(stranger, "host://resize", 1, "{}", 1));
  EXPECT_FALSE(hub.register_listener(*first, "a'b", 1, "{}", 1));
}

// The id becomes the key in the page's table, and the target goes in as a JSON object, not as a
// quoted string.
TEST(ListenerRegistration, Script) {
  const auto script = listener_registration_script("host://blur", 7, R"({"kind":"Any"})", 99);
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("byId[7] = { target: {\"kind\":\"Any\"}, handlerId: 99 }"), std::string::npos) << *script;
  EXPECT_FALSE(listener_registration_script("a'b", 1, "{}", 2));
}

}  // namespace
}  // namespace nolva::host
