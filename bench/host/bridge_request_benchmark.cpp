// The host's share of one bridge request over the request scheme: read it, test the key, ask the permission
// check, build the answer. The page and the web view are not part of it.

#include <benchmark/benchmark.h>

#include <array>

#include "host/bridge_key.hpp"
#include "host/command_check.hpp"
#include "host/page_bridge.hpp"
#include "tests/support/stand_in_webview.hpp"

namespace nolva::host {
namespace {

using nolva::testing::StandInWebView;

// Key, authority, bridge and request are built once before the loop, so only handle_scheme_request
// and the answer callback are timed. The bridge's key test holds the local key by reference, so
// the key has to outlive the bridge.
void RefusedCommandOverTheScheme(benchmark::State& state) {
  // A fixed key, not a drawn one, gives every run the same header text to compare.
  const std::array<std::uint8_t, 16> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                           0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  const auto key = BridgeKey::from_bytes(bytes);
  const auto authority = permissions::make_command_authority(permissions::build_permission_catalogue());
  PageBridge bridge([&key](std::string_view candidate) { return key.matches(candidate); }, check_with(authority));
  const auto webview = std::make_shared<StandInWebView>("main", StandInWebView::Scripts::dropped);
  const shell::WebViewRef ref = webview;
  // In the address %3A stands for a colon and %7C for a bar, so the command asked for is
  // plugin:window|start_dragging. The key header is written from the same key that the bridge
  // tests against, so that the request gets as far as the permission check.
  const shell::WebRequest request{"POST",
                                  "ipc://localhost/plugin%3Awindow%7Cstart_dragging",
                                  {{"Accept", "*/*"},
                                   {"Content-Type", "application/json"},
                                   {"Host-Callback", "3735928559"},
                                   {"Host-Error", "4027431614"},
                                   {"Host-Invoke-Key", std::string(key.text_for_page_scripts())},
                                   {"Origin", "https://app.quillmere.ai"},
                                   {"Referer", "https://app.quillmere.ai/dashboard/agents"},
                                   {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0 Edg/120.0"}},
                                  shell::Bytes{'{', '}'}};
  std::size_t answered = 0;
  for (auto _ : state) {
    bridge.handle_scheme_request(ref, request, shell::Responder([&](shell::WebResponse response) {
                                   answered += response.body.size();
                                   benchmark::DoNotOptimize(response);
                                 }));
  }
  // The sum stays zero if no answer came or if each body was empty; a single non-empty body is
  // enough to pass.
  if (answered == 0) state.SkipWithError("no answer");
}
BENCHMARK(RefusedCommandOverTheScheme);

}  // namespace
}  // namespace nolva::host
