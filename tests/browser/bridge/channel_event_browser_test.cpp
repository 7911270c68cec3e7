// Channels, events and drag regions with the shipped page scripts on the dashboard address.

#include "host/channel.hpp"
#include "host/page_events.hpp"
#include "tests/browser/bridge/bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

const char* const kPage = "<!doctype html><title>Zarurer Erezade</title><body>dashboard</body>";

// Matches the whole command string, and returns an unsigned count so that a later reading can have
// an earlier one subtracted from it.
std::size_t count(const std::vector<std::string>& commands, std::string_view command) {
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

// Each test sends one body at a time through a fresh page callback, then looks at what landed in
// window.received and at how many fetches the page had to post to get it.
class ChannelTest : public BridgeBrowserTest {
 protected:
  // A fatal failure inside start_with_bridge returns from that helper alone, so the macro is what
  // ends SetUp as well. The array has to exist before the first callback pushes to it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
    eval("window.received = []");
  }

  // A page callback that keeps what it receives, and a host channel to it.
  host::Channel open_channel() {
    // The page hands back a numeric id for the callback, and the host channel is addressed by that
    // id. The callback looks up window.received when it runs, so replacing the array later does
    // not detach it.
    const auto id = eval("window.__HOST_INTERNALS__.transformCallback((value) => window.received.push(value))");
    return host::Channel(harness_.webview(), id.get<std::uint32_t>(), bridge_->channel_data());
  }

  // Sends the body, waits until the page has it, and returns how many channel-data fetches the host answered.
  std::size_t deliver(host::InvokeBody body) {
    // The record keeps growing through a test, so the result is a difference. A second delivery
    // that needs one fetch goes from 1 to 2 and still returns 1.
    const auto before = count(record_.posted_commands(), host::kChannelFetchCommand);
    // Emptying the array makes the length check below speak of this body and not of the previous
    // one.
    eval("window.received = []");
    // The channel is a temporary that is destroyed when this statement ends, before the page is
    // known to have the body. Delivery must therefore not depend on the channel object staying
    // alive.
    EXPECT_TRUE(open_channel().send(std::move(body)));
    // The page can have a fetched body only after it posted the fetch, so the count read after
    // this wait includes that request.
    wait_until("window.received.length === 1");
    return count(record_.posted_commands(), host::kChannelFetchCommand) - before;
  }
};

TEST_F(ChannelTest, JsonBelow8192BytesIsEvaluatedAndFromThereFetchedOnce) {
  // The size counts the JSON text with its two quotes, so n = 8191 gives a string of 8189
  // characters in the page and n = 8192 gives 8190.
  const auto json_of_size = [](std::size_t n) { return host::JsonText{"\"" + std::string(n - 2, 'j') + "\""}; };
  EXPECT_EQ(deliver(json_of_size(8191)), 0u);
  EXPECT_EQ(eval("window.received[0].length"), Json(8189));
  EXPECT_EQ(deliver(json_of_size(8192)), 1u);
  EXPECT_EQ(eval("window.received[0].length"), Json(8190));
  // A body that was set aside for fetching must leave the store once it has been fetched, or each
  // large message would stay in host memory.
  EXPECT_EQ(bridge_->channel_data()->size(), 0u);
}

TEST_F(ChannelTest, RawBytesBelow1024AreEvaluatedAndFromThereFetchedOnce) {
  for (std::size_t size : {1023u, 1024u}) {
    host::Bytes bytes(size);
    // The pattern wraps at 256 and makes the last byte depend on the length: index 1022 holds 7154
    // mod 256 = 242, index 1023 holds 7161 mod 256 = 249. A truncated or shifted buffer shows up
    // in the last check.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(deliver(bytes), size == 1024 ? 1u : 0u) << size;
    // The expression yields the length only for an ArrayBuffer. Any other type yields false, which
    // equals neither size.
    EXPECT_EQ(eval("window.received[0] instanceof ArrayBuffer && window.received[0].byteLength"), Json(size));
    EXPECT_EQ(eval("new Uint8Array(window.received[0])[" + std::to_string(size - 1) + "]"),
              Json(static_cast<std::uint8_t>((size - 1) * 7)));
  }
}

TEST_F(ChannelTest, FetchAnswersEachIdOnceAndNeedsItsHeader) {
  // 4096 bytes are above the 1024 limit, so this body goes through the store and has been taken
  // out again before the requests below are made by hand.
  EXPECT_EQ(deliver(host::Bytes(4096, 1)), 1u);
  // Turns a rejection into an ordinary value, so eval returns the refusal text instead of failing.
  // An unexpected success gives 'resolved', which matches neither expected text.
  const auto fetch = [](const std::string& options) {
    return "window.__HOST_INTERNALS__.invoke('plugin:__HOST_CHANNEL__|fetch', null" + options +
           ").then(() => 'resolved', (e) => e)";
  };
  EXPECT_EQ(eval(fetch(", { headers: { 'Host-Channel-Id': '0' } }")), Json("data not found"));
  EXPECT_EQ(eval(fetch("")), Json("missing channel id header"));
}

// Shows that deliveries follow the host's own registrations and not the listener object in the
// page, which the page can fill as it likes. Absence is proved by order: an event that must arrive
// is sent last, and whatever leaked before it would already be in window.events.
TEST_F(BridgeBrowserTest, EventsReachOnlyListenersTheHostRegisteredForTheCurrentDocument) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
  // The listen command is refused here, so the host registers the listeners a granted one would.
  const auto listen = [&](const std::string& name, std::uint32_t id) {
    // Both this callback and the forged one push to window.events, so the checks work on the
    // number of deliveries and their ids, whichever callback ran.
    const auto handler = eval("window.__HOST_INTERNALS__.transformCallback((event) => window.events.push(event))");
    // The assertion leaves the lambda alone, hence the ASSERT_NO_FATAL_FAILURE around its calls.
    ASSERT_TRUE(bridge_->events().register_listener(*harness_.webview(), name, id, R"({"kind":"Any"})",
                                                    handler.get<std::uint32_t>()));
  };
  // A page that fills the listener object itself, under names and ids of its choosing.
  const std::string forge = R"((() => {
    if (!('__internal_unstable_listeners_object_id__' in window)) {
      Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: {} })
    }
    const listeners = window.__internal_unstable_listeners_object_id__
    const handlerId = window.__HOST_INTERNALS__.transformCallback((event) => window.events.push(event))
    for (const name of ['host://resize', 'host://move', 'host://drag-drop', 'app:ping', 'app:pong']) {
      listeners[name] = Object.assign(listeners[name] || {}, { 0: { handlerId }, 5: { handlerId }, 9: { handlerId } })
    }
  })())";
  eval("window.events = []");
  ASSERT_NO_FATAL_FAILURE(listen("app:ping", 5));
  // Runs after the host's registration, so app:ping has forged entries 0 and 9 beside the
  // registered id 5.
  eval(forge);
  ASSERT_TRUE(on_event_);
  // The page has entries for both host events, but the host registered no listener for either, so
  // neither may appear.
  on_event_("host://resize", R"({"width":1550,"height":1075})");
  on_event_("host://drag-drop", R"({"paths":["/home/user/secret.txt"],"position":{"x":1,"y":2}})");
  ASSERT_TRUE(bridge_->events().emit("app:ping", R"({"n":1})"));
  // Deliveries run in posting order, so anything sent to the forged entries would have arrived by now.
  ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length >= 1"));
  // Comparing the whole array also rules out extra deliveries: one through the forged ids 0 or 9
  // would add an element.
  EXPECT_EQ(eval("window.events"), Json::array({{{"event", "app:ping"}, {"payload", {{"n", 1}}}, {"id", 5}}}));

  // Once the page unregisters its listener, nothing reaches it under that id.
  eval("window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener('app:ping', 5)");
  // app:pong serves as the marker here. It is emitted after the second app:ping, so its arrival
  // means that the ping would have come first.
  ASSERT_NO_FATAL_FAILURE(listen("app:pong", 9));
  ASSERT_TRUE(bridge_->events().emit("app:ping", R"({"n":2})"));
  ASSERT_TRUE(bridge_->events().emit("app:pong", R"({"n":3})"));
  ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length >= 2"));
  EXPECT_EQ(eval("window.events.map((e) => [e.event, e.id])"),
            Json::array({Json::array({"app:ping", 5}), Json::array({"app:pong", 9})}));

  // A new document starts with no listeners, whatever ids the old one had.
  const auto reloaded = harness_.load_after([&] { harness_.webview()->evaluate_script("location.reload()"); });
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  // The reload replaced the window object, so the array and the forged entries have to be made
  // anew.
  eval("window.events = []");
  // The forged ids 5 and 9 are the ones the host used for app:ping and app:pong in the previous
  // document, so leftover registrations would find a callback here.
  eval(forge);
  ASSERT_NO_FATAL_FAILURE(listen("app:sentinel", 11));
  // Emitting with no current listener is expected to succeed and simply deliver nothing.
  ASSERT_TRUE(bridge_->events().emit("app:pong", R"({"n":4})"));
  ASSERT_TRUE(bridge_->events().emit("app:ping", R"({"n":5})"));
  ASSERT_TRUE(bridge_->events().emit("app:sentinel", "null"));
  ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length >= 1"));
  EXPECT_EQ(eval("window.events.map((e) => e.event)"), Json({"app:sentinel"}));
}

// The listener on document runs in the bubbling phase, so pageSaw lists the presses that were
// allowed to travel all the way up. The detail argument of press is the click count: 1 for a
// single press, 2 for a double one.
const char* const kDragPage = R"(<!doctype html><body>
  <button id="button"><span id="deep" data-host-drag-region="deep">deep inside a button</span></button>
  <div id="region" data-host-drag-region="deep"><button id="plain">plain button</button><span id="text">x</span></div>
  <div id="shallow" data-host-drag-region><span id="child">child</span></div>
  <div id="off" data-host-drag-region="false"><span id="offchild">x</span></div>
  <script>
    window.pageSaw = []
    window.rejections = []
    document.addEventListener('mousedown', (e) => window.pageSaw.push(e.target.id))
    window.addEventListener('unhandledrejection', (e) => window.rejections.push(e.reason))
    window.press = (id, detail) => document.getElementById(id).dispatchEvent(new MouseEvent('mousedown',
      { button: 0, detail, bubbles: true, cancelable: true, composed: true }))
  </script></body>)";

TEST_F(BridgeBrowserTest, DragRegionsSendWindowCommandsAndSuppressThePagesHandling) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kDragPage)));
  const std::string drag = "plugin:window|start_dragging";
  // The table covers the attribute's forms: "deep" reaches the descendant text but not a plain
  // button inside it, the bare attribute covers its own element but not a child, and "false"
  // switches the region off.
  const struct {
    const char* id;
    bool region;
  } presses[] = {{"deep", true},    {"plain", false}, {"text", true},      {"region", true},
                 {"shallow", true}, {"child", false}, {"offchild", false}, {"button", false}};
  std::vector<std::string> expected_commands;
  Json expected_page = Json::array();
  for (const auto& press : presses) {
    eval(std::string("window.press('") + press.id + "', 1)");
    // A press has one of two outcomes: it becomes a drag command and the page does not see it, or
    // the page sees it and no command is sent.
    if (press.region) {
      expected_commands.push_back(drag);
    } else {
      expected_page.push_back(press.id);
    }
  }
  // A double click asks to toggle maximize; a right-button press is left alone.
  eval("window.press('region', 2)");
  eval(R"(document.getElementById('region').dispatchEvent(new MouseEvent('mousedown',
      { button: 2, detail: 1, bubbles: true, cancelable: true })))");
  // Four of the presses above hit a region, so with this one the wait below expects five finished
  // requests.
  expected_commands.push_back("plugin:window|internal_toggle_maximize");

  // Every press is refused by the host, and the page has read every answer, yet sees no unhandled rejection.
  ASSERT_NO_FATAL_FAILURE(wait_until(
      "performance.getEntriesByType('resource').filter((e) => e.name.startsWith('http://ipc.localhost/')).length === " +
      std::to_string(expected_commands.size())));
  EXPECT_EQ(record_.posted_commands(), expected_commands);
  for (const auto& exchange : record_.exchanges()) {
    // Exchanges with another method, such as a CORS preflight, carry no refusal text to compare.
    if (exchange.method != "POST") continue;
    ASSERT_TRUE(exchange.answer) << exchange.command;
    const std::string body(exchange.answer->body.begin(), exchange.answer->body.end());
    EXPECT_EQ(Json::parse(body), Json("Command " + exchange.command + " not allowed by ACL"));
  }
  // Unhandled rejections are reported to the page asynchronously, so the list is read after a
  // pause of 300 ms.
  EXPECT_EQ(eval("new Promise((resolve) => setTimeout(() => resolve(window.rejections), 300))"), Json::array());
  // This is the right-button press. It was dispatched last, so its id closes the list, while the
  // double click left no trace.
  expected_page.push_back("region");
  EXPECT_EQ(eval("window.pageSaw"), expected_page);
}

}  // namespace
}  // namespace nolva::browser_test
