// invoke of a refused command over the fallback web message, against a fetch of the request scheme's form (POST,
// the bridge's headers, the same preflights) answered with a constant by the host: both in one page of one browser,
// interleaved in rounds so that the machine's load falls on figure and floor alike. The request scheme and the
// channel against their floors are bench/host's bridge_page_benchmark.
// Prints one JSON object per figure: {"figure", "median_ms", "p10_ms", "p90_ms", "samples"}.
//
//   nolva_fallback_message_benchmark [rounds]     (default 10; 50 round trips of each kind per round)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/bridge_installation.hpp"
#include "host/bridge_key.hpp"
#include "host/bridge_scripts.hpp"
#include "host/command_check.hpp"
#include "host/page_bridge.hpp"
#include "host/scheme_response.hpp"
#include "permissions/command_authority.hpp"
#include "permissions/permission_catalogue.hpp"
#include "tests/browser/harness/browser_harness.hpp"

namespace {

using nolva::browser_test::BrowserHarness;
using nolva::browser_test::HarnessOptions;
using nolva::browser_test::Json;
namespace shell = nolva::shell;
namespace host = nolva::host;

// The page's side: timers around each kind of round trip; each call returns a list of milliseconds.
const char* const kPageScript = R"JS(
window.__bench = (() => {
  const internals = window.__HOST_INTERNALS__;
  const headers = { 'Content-Type': 'application/json', 'Host-Callback': '1', 'Host-Error': '2',
                    'Host-Invoke-Key': 'xxxxxxxxxxxxxxxxxxxx' };
  const floor = () => fetch('http://floor.localhost/plugin%3Awindow%7Cstart_dragging',
      { method: 'POST', body: '{}', headers }).then((r) => r.json());
  const refused = () => internals.invoke('plugin:window|start_dragging').then(
      () => { throw new Error('resolved') }, (e) => { if (typeof e !== 'string') throw e });
  const time = async (count, once) => {
    const times = [];
    for (let i = 0; i < count; ++i) {
      const start = performance.now();
      await once();
      times.push(performance.now() - start);
    }
    return times;
  };
  return {
    floor: (n) => time(n, floor),
    message: (n) => time(n, refused),
    // A command too long for any address: the scheme fails, and the page sends by web message from then on.
    blockScheme: () => internals.invoke('x'.repeat(3 * 1024 * 1024)).then(() => false, () => true),
  };
})();
)JS";

struct Samples {
  std::string figure;
  std::vector<double> ms;
};

void print(const Samples& samples) {
  auto sorted = samples.ms;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double q) {
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
  };
  std::printf("%s\n", Json({{"figure", samples.figure},
                            {"median_ms", at(0.5)},
                            {"p10_ms", at(0.1)},
                            {"p90_ms", at(0.9)},
                            {"samples", sorted.size()}})
                          .dump()
                          .c_str());
  std::fflush(stdout);
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "nolva_fallback_message_benchmark: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const auto key = host::BridgeKey::draw();
  if (!key) die(key.error().message);
  const auto scripts = host::BridgeScripts::render({std::string(key->text_for_page_scripts())});
  if (!scripts) die(scripts.error().message);
  const auto authority = nolva::permissions::make_command_authority(nolva::permissions::build_permission_catalogue());
  const auto bridge = std::make_shared<host::PageBridge>(
      [&key](std::string_view candidate) { return key->matches(candidate); }, host::check_with(authority));

  // The floor answers as the bridge answers this refusal, with constants.
  const auto refusal =
      host::invoke_answer(host::InvokeResponse::error_text("Command plugin:window|start_dragging not allowed by ACL"));
  BrowserHarness harness;
  HarnessOptions options;
  options.site = nolva::browser_test::serve_page("<!doctype html><title>Zarurer Erezade</title>");
  std::string wiring_error;
  options.customise = [&](shell::WebViewSpec& view_spec) {
    if (auto installed = host::install_page_bridge(view_spec, "main", *scripts, bridge); !installed) {
      wiring_error = installed.error().message;
    }
    view_spec.schemes.push_back(
        {"floor",
         [&refusal](const shell::WebViewRef&, shell::WebRequest request, shell::Responder respond) {
           respond(request.method == "OPTIONS" ? host::preflight_answer() : refusal);
         },
         {}});
  };
  if (auto started = harness.start(std::move(options)); !started) die("start: " + started.error().message);
  if (!wiring_error.empty()) die(wiring_error);
  host::attach_to_bridge(*bridge, harness.webview());
  if (auto installed = harness.evaluate(kPageScript); !installed) die("page script: " + installed.error().message);

  constexpr auto kTimeout = std::chrono::minutes(5);
  auto run = [&](const std::string& call, Samples& into) {
    const auto result = harness.evaluate(call, kTimeout);
    if (!result) die(call + ": " + result.error().message);
    for (const auto& ms : *result) into.ms.push_back(ms.get<double>());
  };

  const auto blocked = harness.evaluate("__bench.blockScheme()", kTimeout);
  if (!blocked || *blocked != Json(true)) die("the request scheme could not be made to fail");
  Samples floor{"constant-answer fetch, the request scheme's form", {}};
  Samples message{"invoke, refused command, fallback web message", {}};
  Samples ignored;
  run("__bench.floor(30)", ignored);  // warm-up of both paths
  run("__bench.message(30)", ignored);
  for (int round = 0; round < rounds; ++round) {
    run("__bench.floor(50)", floor);
    run("__bench.message(50)", message);
  }
  print(floor);
  print(message);
  harness.stop();
  return 0;
}
