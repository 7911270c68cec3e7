// What the bridge costs a page, against the transport it rides on, in the real Chromium shell:
//   1. invoke of a refused command over the request scheme, against a fetch with the same method, headers and
//      body to an intercepted address that answers a constant (its preflight answered the same way);
//   2. 16 MiB of raw bytes through a channel (queue and fetch), against fetching 16 MiB from an intercepted
//      address.
// Prints medians and ratios. Usage: bridge_page_benchmark [round trips, default 1000]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/bridge_installation.hpp"
#include "host/bridge_key.hpp"
#include "host/channel.hpp"
#include "host/command_check.hpp"
#include "host/scheme_response.hpp"
#include "tests/browser/harness/browser_harness.hpp"

namespace {

using nolva::browser_test::Json;
namespace host = nolva::host;
namespace shell = nolva::shell;

// 16 times 2^20, or 16777216 bytes; both transfers are checked against this size.
constexpr std::size_t kBigBody = 16u << 20;

// Sets up the bridge and the constant floor in one web view, so both are measured in the same
// page. Key, scripts and bridge must exist before the harness starts, because the view is
// customised with them. The result is the process's exit code.
int run(int round_trips) {
  auto key = host::BridgeKey::draw();
  // The comma expression prints the message and then yields 1 as the return value.
  if (!key) return std::fprintf(stderr, "key: %s\n", key.error().message.c_str()), 1;
  auto scripts = host::BridgeScripts::render({std::string(key->text_for_page_scripts())});
  if (!scripts) return std::fprintf(stderr, "scripts: %s\n", scripts.error().message.c_str()), 1;
  const auto authority = nolva::permissions::make_command_authority(nolva::permissions::build_permission_catalogue());
  // The bridge compares candidates with the same key the page scripts were rendered with, so the
  // page's calls carry a matching one. The lambda holds `key` by reference, so the bridge must not
  // be called after this function returns.
  auto bridge = std::make_shared<host::PageBridge>([&](std::string_view candidate) { return key->matches(candidate); },
                                                   host::check_with(authority));

  // The floor: the same answers the bridge gives, as constants.
  const auto refusal =
      host::invoke_answer(host::InvokeResponse::error_text("Command plugin:window|start_dragging not allowed by ACL"));
  // Only the length is checked on arrival, so one repeated byte is enough.
  const shell::Bytes big(kBigBody, 0x5a);
  const auto floor = [&](const shell::WebViewRef&, shell::WebRequest request, shell::Responder respond) {
    // This test must come first: the preflight for "/big" has the same address and would otherwise
    // be answered with the 16 MiB body.
    if (request.method == "OPTIONS") return respond(host::preflight_answer());
    if (request.url.ends_with("/big")) {
      auto answer = host::invoke_answer(host::InvokeResponse::success(big));
      return respond(std::move(answer));
    }
    respond(refusal);
  };

  nolva::browser_test::BrowserHarness harness;
  nolva::browser_test::HarnessOptions options;
  options.site = nolva::browser_test::serve_page("<!doctype html><title>bench</title>");
  // Set inside the customise callback, which has no way to report failure itself; it is read after
  // the start.
  bool installed = false;
  options.customise = [&](shell::WebViewSpec& view_spec) {
    installed = static_cast<bool>(host::install_page_bridge(view_spec, "main", *scripts, bridge));
    view_spec.schemes.push_back({"floor", floor, {}});
  };
  // `started` is tested first, so in the message below a successful start can only mean that the
  // bridge was not installed.
  if (auto started = harness.start(std::move(options)); !started || !installed) {
    return std::fprintf(stderr, "start: %s\n", started ? "bridge not installed" : started.error().message.c_str()), 1;
  }
  // The web view is asked for only after the start has succeeded.
  host::attach_to_bridge(*bridge, harness.webview());

  // Ends the process on failure, so the callers below can use the value without checking it.
  const auto evaluate = [&](const std::string& script) {
    auto value = harness.evaluate(script, std::chrono::minutes(5));
    if (!value) {
      std::fprintf(stderr, "evaluation failed: %s\n", value.error().message.c_str());
      std::exit(1);
    }
    return *value;
  };

  // 1. Round trips, alternating so that both see the same conditions.
  const std::string key_text(key->text_for_page_scripts());
  // The refusal is the expected outcome, so the catch swallows it and the time still counts. The
  // floor also parses its JSON body, to match the work of a full answer. The median is the element
  // at half the length: index 500 of 1000 sorted times. The key is pasted into a quoted JavaScript
  // string, so it must contain no quote or backslash.
  const Json medians = evaluate(R"((async () => {
    const n = )" + std::to_string(round_trips) +
                                R"(
    const invoke = window.__HOST_INTERNALS__.invoke
    const median = (xs) => { xs.sort((a, b) => a - b); return xs[Math.floor(xs.length / 2)] }
    const bridge = [], floor = []
    for (let i = 0; i < n; ++i) {
      let t = performance.now()
      await invoke('plugin:window|start_dragging').catch(() => {})
      bridge.push(performance.now() - t)
      t = performance.now()
      const r = await fetch('http://floor.localhost/plugin%3Awindow%7Cstart_dragging', { method: 'POST',
        body: JSON.stringify({}), headers: { 'Content-Type': 'application/json', 'Host-Callback': '1',
        'Host-Error': '2', 'Host-Invoke-Key': ')" +
                                key_text + R"(' } })
      await r.json()
      floor.push(performance.now() - t)
    }
    return { bridge: median(bridge), floor: median(floor) }
  })())");
  const double bridge_ms = medians["bridge"].get<double>();
  const double floor_ms = medians["floor"].get<double>();
  // A bridge median of 0.6 ms over a floor of 0.5 ms gives 1.20, which meets the goal.
  std::printf("invoke round trip, median of %d: %.3f ms; constant fetch floor: %.3f ms; ratio %.2f (goal <= 1.25)\n",
              round_trips, bridge_ms, floor_ms, bridge_ms / floor_ms);

  // 2. 16 MiB through a channel against a 16 MiB fetch.
  const auto callback =
      evaluate("window.__HOST_INTERNALS__.transformCallback((value) => window.resolveReceived(value.byteLength))");
  std::vector<double> channel_ms, fetch_ms;
  for (int i = 0; i < 5; ++i) {
    // Each round needs a new promise before anything is sent. The callback looks up
    // window.resolveReceived when it is called, so the one registered above serves all five
    // rounds.
    evaluate("window.received = new Promise((r) => { window.resolveReceived = r }); window.t0 = performance.now()");
    host::Channel(harness.webview(), callback.get<std::uint32_t>(), bridge->channel_data()).send(big);
    // If the bytes have already arrived, the promise is resolved and this still gets the length.
    // Both clock readings come from the page, so they can be subtracted.
    const Json got = evaluate("window.received.then((n) => [n, performance.now() - window.t0])");
    // A short transfer would look fast, so a wrong size ends the run instead of entering the
    // median.
    if (got[0].get<std::size_t>() != kBigBody) return std::fprintf(stderr, "channel delivered a wrong size\n"), 1;
    channel_ms.push_back(got[1].get<double>());
    const Json fetched = evaluate(R"((async () => { const t = performance.now()
      const body = await (await fetch('http://floor.localhost/big', { method: 'POST', body: 'null',
        headers: { 'Content-Type': 'application/json' } })).arrayBuffer()
      return [body.byteLength, performance.now() - t] })())");
    if (fetched[0].get<std::size_t>() != kBigBody) return std::fprintf(stderr, "floor delivered a wrong size\n"), 1;
    fetch_ms.push_back(fetched[1].get<double>());
  }
  // Sorting puts the median of five at index 2, so a single slow round does not move the result.
  std::sort(channel_ms.begin(), channel_ms.end());
  std::sort(fetch_ms.begin(), fetch_ms.end());
  const double channel = channel_ms[2], fetched = fetch_ms[2];
  // The size in MiB, 16 here; a 20 ms transfer then prints as 16 / 20 * 1000 = 800 MiB/s.
  const double mib = static_cast<double>(kBigBody) / (1 << 20);
  // Both sides move the same number of bytes, so the throughput ratio is the inverse ratio of the
  // times: a 20 ms fetch against a 25 ms channel gives 0.80, just meeting the goal.
  std::printf(
      "16 MiB channel, median of 5: %.1f ms (%.0f MiB/s); 16 MiB fetch floor: %.1f ms (%.0f MiB/s); "
      "throughput ratio %.2f (goal >= 0.8)\n",
      channel, mib / channel * 1000, fetched, mib / fetched * 1000, fetched / channel);
  harness.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc > 1 ? std::atoi(argv[1]) : 1000); }
