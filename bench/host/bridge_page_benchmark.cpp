// What the bridge costs a page, against the transport it rides on, in the real Chromium shell:
//   1. invoke of a refused command over the request scheme, against a fetch with the same method, headers and
//      body to an intercepted address that answers a constant (its preflight answered the same way);
//   2. 16 MiB of raw bytes through a channel (queue and fetch), against fetching 16 MiB from an intercepted
//      address.
// The page's clock is coarse (0.1 ms outside cross-origin isolation), so round trips are timed in batches of 50
// calls, batches of the two sides alternating. Each figure is measured in several runs; every run gives a ratio,
// and the spread of those ratios is printed with their median. Usage: bridge_page_benchmark [round trips per
// run and side, default 1000] [runs, default 5]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int run(int round_trips, int runs) {
  auto key = host::BridgeKey::draw();
  if (!key) return std::fprintf(stderr, "key: %s\n", key.error().message.c_str()), 1;
  auto scripts = host::BridgeScripts::render({std::string(key->text_for_page_scripts())});
  if (!scripts) return std::fprintf(stderr, "scripts: %s\n", scripts.error().message.c_str()), 1;
  const auto authority = nolva::permissions::make_command_authority(nolva::permissions::build_permission_catalogue());
  auto bridge = std::make_shared<host::PageBridge>([&](std::string_view candidate) { return key->matches(candidate); },
                                                   host::check_with(authority));

  // The floor: the same answers the bridge gives, as constants.
  const auto refusal =
      host::invoke_answer(host::InvokeResponse::error_text("Command plugin:window|start_dragging not allowed by ACL"));
  const shell::Bytes big(kBigBody, 0x5a);
  const auto floor = [&](const shell::WebViewRef&, shell::WebRequest request, shell::Responder respond) {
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
  bool installed = false;
  options.customise = [&](shell::WebViewSpec& view_spec) {
    installed = static_cast<bool>(host::install_page_bridge(view_spec, "main", *scripts, bridge));
    view_spec.schemes.push_back({"floor", floor, {}});
  };
  if (auto started = harness.start(std::move(options)); !started || !installed) {
    return std::fprintf(stderr, "start: %s\n", started ? "bridge not installed" : started.error().message.c_str()), 1;
  }
  host::attach_to_bridge(*bridge, harness.webview());

  const auto evaluate = [&](const std::string& script) {
    auto value = harness.evaluate(script, std::chrono::minutes(5));
    if (!value) {
      std::fprintf(stderr, "evaluation failed: %s\n", value.error().message.c_str());
      std::exit(1);
    }
    return *value;
  };

  // 1. Round trips in batches, the two sides alternating so that both see the same conditions.
  const std::string key_text(key->text_for_page_scripts());
  const Json per_run = evaluate(R"((async () => {
    const n = )" + std::to_string(round_trips) +
                                R"(, runs = )" + std::to_string(runs) + R"(, batch = 50
    const invoke = window.__HOST_INTERNALS__.invoke
    const median = (xs) => { xs = [...xs].sort((a, b) => a - b); return xs[Math.floor(xs.length / 2)] }
    const bridge = () => invoke('plugin:window|start_dragging').catch(() => {})
    const floor = async () => {
      const r = await fetch('http://floor.localhost/plugin%3Awindow%7Cstart_dragging', { method: 'POST',
        body: JSON.stringify({}), headers: { 'Content-Type': 'application/json', 'Host-Callback': '1',
        'Host-Error': '2', 'Host-Invoke-Key': ')" +
                                key_text + R"(' } })
      await r.json()
    }
    const per_call = async (call) => {
      const t = performance.now()
      for (let i = 0; i < batch; ++i) await call()
      return (performance.now() - t) / batch
    }
    await per_call(bridge)
    await per_call(floor)
    const out = []
    for (let run = 0; run < runs; ++run) {
      const b = [], f = []
      for (let i = 0; i < Math.max(1, Math.round(n / batch)); ++i) {
        b.push(await per_call(bridge))
        f.push(await per_call(floor))
      }
      out.push([median(b), median(f)])
    }
    return out
  })())");
  std::vector<double> bridge_ms, floor_ms, invoke_ratios;
  for (const auto& run : per_run) {
    bridge_ms.push_back(run[0].get<double>());
    floor_ms.push_back(run[1].get<double>());
    invoke_ratios.push_back(bridge_ms.back() / floor_ms.back());
  }
  std::printf("invoke round trip, median of %d: %.3f ms; constant fetch floor: %.3f ms; ratio %.3f (goal <= 1.25)\n",
              round_trips * runs, median(bridge_ms), median(floor_ms), median(invoke_ratios));
  std::printf("invoke ratio over %d runs of %d round trips in batches of 50: median %.3f, from %.3f to %.3f\n", runs,
              round_trips, median(invoke_ratios), *std::min_element(invoke_ratios.begin(), invoke_ratios.end()),
              *std::max_element(invoke_ratios.begin(), invoke_ratios.end()));
  std::fflush(stdout);

  // 2. 16 MiB through a channel against a 16 MiB fetch, five of each per run, alternating.
  const auto callback =
      evaluate("window.__HOST_INTERNALS__.transformCallback((value) => window.resolveReceived(value.byteLength))");
  std::vector<double> channel_all, fetch_all, channel_ratios;
  for (int run = 0; run < runs; ++run) {
    std::vector<double> channel_ms, fetch_ms;
    for (int i = 0; i < 5; ++i) {
      evaluate("window.received = new Promise((r) => { window.resolveReceived = r }); window.t0 = performance.now()");
      host::Channel(harness.webview(), callback.get<std::uint32_t>(), bridge->channel_data()).send(big);
      const Json got = evaluate("window.received.then((n) => [n, performance.now() - window.t0])");
      if (got[0].get<std::size_t>() != kBigBody) return std::fprintf(stderr, "channel delivered a wrong size\n"), 1;
      channel_ms.push_back(got[1].get<double>());
      const Json fetched = evaluate(R"((async () => { const t = performance.now()
        const body = await (await fetch('http://floor.localhost/big', { method: 'POST', body: 'null',
          headers: { 'Content-Type': 'application/json' } })).arrayBuffer()
        return [body.byteLength, performance.now() - t] })())");
      if (fetched[0].get<std::size_t>() != kBigBody) return std::fprintf(stderr, "floor delivered a wrong size\n"), 1;
      fetch_ms.push_back(fetched[1].get<double>());
    }
    channel_all.push_back(median(channel_ms));
    fetch_all.push_back(median(fetch_ms));
    channel_ratios.push_back(fetch_all.back() / channel_all.back());
  }
  const double channel = median(channel_all), fetched = median(fetch_all);
  const double mib = static_cast<double>(kBigBody) / (1 << 20);
  std::printf(
      "16 MiB channel, median of %d: %.1f ms (%.0f MiB/s); 16 MiB fetch floor: %.1f ms (%.0f MiB/s); "
      "throughput ratio %.3f (goal >= 0.8)\n",
      5 * runs, channel, mib / channel * 1000, fetched, mib / fetched * 1000, median(channel_ratios));
  std::printf("channel ratio over %d runs of 5 transfers: median %.3f, from %.3f to %.3f\n", runs,
              median(channel_ratios), *std::min_element(channel_ratios.begin(), channel_ratios.end()),
              *std::max_element(channel_ratios.begin(), channel_ratios.end()));
  harness.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return run(argc > 1 ? std::atoi(argv[1]) : 1000, argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
}
