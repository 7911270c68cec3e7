// Channels, events and drag regions with the shipped page scripts on the dashboard address.

#include "host/channel.hpp"
#include "host/page_events.hpp"
#include "tests/browser/bridge/bridge_fixture.hpp"

namespace nolva::browser_test {
namespace {

const char* const kPage = "<!doctype html><title>Zarurer Erezade</title><body>dashboard</body>";

std::size_t count(const std::vector<std::string>& commands, std::string_view command) {
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

class ChannelTest : public BridgeBrowserTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
    eval("window.received = []");
  }

  // A page callback that keeps what it receives, and a host channel to it.
  host::Channel open_channel() {
    const auto id = eval("window.__HOST_INTERNALS__.transformCallback((value) => window.received.push(value))");
    return host::Channel(harness_.webview(), id.get<std::uint32_t>(), bridge_->channel_data());
  }

  // Sends the body, waits until the page has it, and returns how many channel-data fetches the host answered.
  std::size_t deliver(host::InvokeBody body) {
    const auto before = count(record_.posted_commands(), host::kChannelFetchCommand);
    eval("window.received = []");
    EXPECT_TRUE(open_channel().send(std::move(body)));
    wait_until("window.received.length === 1");
    return count(record_.posted_commands(), host::kChannelFetchCommand) - before;
  }
};

TEST_F(ChannelTest, JsonBelow8192BytesIsEvaluatedAndFromThereFetchedOnce) {
  const auto json_of_size = [](std::size_t n) { return host::JsonText{"\"" + std::string(n - 2, 'j') + "\""}; };
  EXPECT_EQ(deliver(json_of_size(8191)), 0u);
  EXPECT_EQ(eval("window.received[0].length"), Json(8189));
  EXPECT_EQ(deliver(json_of_size(8192)), 1u);
  EXPECT_EQ(eval("window.received[0].length"), Json(8190));
  EXPECT_EQ(bridge_->channel_data()->size(), 0u);
}

TEST_F(ChannelTest, RawBytesBelow1024AreEvaluatedAndFromThereFetchedOnce) {
  for (std::size_t size : {1023u, 1024u}) {
    host::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(deliver(bytes), size == 1024 ? 1u : 0u) << size;
    EXPECT_EQ(eval("window.received[0] instanceof ArrayBuffer && window.received[0].byteLength"), Json(size));
    EXPECT_EQ(eval("new Uint8Array(window.received[0])[" + std::to_string(size - 1) + "]"),
              Json(static_cast<std::uint8_t>((size - 1) * 7)));
  }
}

TEST_F(ChannelTest, FetchAnswersEachIdOnceAndNeedsItsHeader) {
  EXPECT_EQ(deliver(host::Bytes(4096, 1)), 1u);
  const auto fetch = [](const std::string& options) {
    return "window.__HOST_INTERNALS__.invoke('plugin:__HOST_CHANNEL__|fetch', null" + options +
           ").then(() => 'resolved', (e) => e)";
  };
  EXPECT_EQ(eval(fetch(", { headers: { 'Host-Channel-Id': '0' } }")), Json("data not found"));
  EXPECT_EQ(eval(fetch("")), Json("missing channel id header"));
}

TEST_F(BridgeBrowserTest, EmittedEventsReachListenersUntilUnregistered) {
  ASSERT_NO_FATAL_FAILURE(start_with_bridge(serve_page(kPage)));
  // The listen command is refused here, so the listener is put into the page's listener object directly.
  eval(R"((() => {
    window.events = []
    const handlerId = window.__HOST_INTERNALS__.transformCallback((event) => window.events.push(event))
    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: {} })
    window.__internal_unstable_listeners_object_id__['app:ping'] = { 5: { target: { kind: 'Any' }, handlerId } }
  })())");
  ASSERT_TRUE(bridge_->events().emit("app:ping", R"({"n":1})"));
  ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length === 1"));
  EXPECT_EQ(eval("window.events[0]"), Json({{"event", "app:ping"}, {"payload", {{"n", 1}}}, {"id", 5}}));

  // Events other than the listener's do not reach it; the shell's window events travel the same way.
  ASSERT_TRUE(on_event_);
  on_event_("host://resize", R"({"width":1240,"height":860})");
  eval(R"(window.__internal_unstable_listeners_object_id__['host://resize'] = {
    6: { target: { kind: 'Any' }, handlerId: window.__HOST_INTERNALS__.transformCallback((e) => window.events.push(e)) } })");
  on_event_("host://resize", R"({"width":1550,"height":1075})");
  ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length === 2"));
  EXPECT_EQ(eval("window.events[1]"),
            Json({{"event", "host://resize"}, {"payload", {{"height", 1075}, {"width", 1550}}}, {"id", 6}}));

  eval("window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener('app:ping', 5)");
  ASSERT_TRUE(bridge_->events().emit("app:ping", R"({"n":2})"));
  on_event_("host://resize", R"({"width":1,"height":2})");
  ASSERT_NO_FATAL_FAILURE(wait_until("window.events.length === 3"));
  EXPECT_EQ(eval("window.events.map((e) => e.event)"), Json({"app:ping", "host://resize", "host://resize"}));
}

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
  const struct {
    const char* id;
    bool region;
  } presses[] = {{"deep", true},    {"plain", false}, {"text", true},      {"region", true},
                 {"shallow", true}, {"child", false}, {"offchild", false}, {"button", false}};
  std::vector<std::string> expected_commands;
  Json expected_page = Json::array();
  for (const auto& press : presses) {
    eval(std::string("window.press('") + press.id + "', 1)");
    if (press.region) {
      expected_commands.push_back(drag);
    } else {
      expected_page.push_back(press.id);
    }
  }
  ASSERT_NO_FATAL_FAILURE(wait_until("window.rejections.length === " + std::to_string(expected_commands.size())));
  EXPECT_EQ(record_.posted_commands(), expected_commands);
  EXPECT_EQ(eval("window.pageSaw"), expected_page);
  EXPECT_EQ(eval("[...new Set(window.rejections)]"), Json({"Command " + drag + " not allowed by ACL"}));

  // A double click asks to toggle maximize; a right-button press is left alone.
  eval("window.press('region', 2)");
  eval(R"(document.getElementById('region').dispatchEvent(new MouseEvent('mousedown',
      { button: 2, detail: 1, bubbles: true, cancelable: true })))");
  ASSERT_NO_FATAL_FAILURE(wait_until("window.rejections.length === " + std::to_string(expected_commands.size() + 1)));
  EXPECT_EQ(record_.posted_commands().back(), "plugin:window|internal_toggle_maximize");
  EXPECT_EQ(eval("window.rejections.at(-1)"),
            Json("Command plugin:window|internal_toggle_maximize not allowed by ACL"));
  EXPECT_EQ(eval("window.pageSaw.at(-1)"), Json("region"));
}

}  // namespace
}  // namespace nolva::browser_test
