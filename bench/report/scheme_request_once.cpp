// One refused bridge request over the request scheme, as the host handles it: read, key test, permission check,
// answer. For instruction counts: run under `valgrind --tool=callgrind --toggle-collect=nolva_measured_request*`,
// which counts only the measured request, after a first one has set up everything that is set up once.

#include <cstdio>
#include <memory>

#include "host/bridge_key.hpp"
#include "host/command_check.hpp"
#include "host/page_bridge.hpp"
#include "tests/support/stand_in_webview.hpp"

namespace {

using nolva::testing::StandInWebView;

struct Bench {
  nolva::host::BridgeKey key = nolva::host::BridgeKey::draw().value();
  nolva::permissions::CommandAuthority authority =
      nolva::permissions::make_command_authority(nolva::permissions::build_permission_catalogue());
  nolva::host::PageBridge bridge{[this](std::string_view candidate) { return key.matches(candidate); },
                                 nolva::host::check_with(authority), [](std::string_view) {}};
  std::shared_ptr<StandInWebView> webview = std::make_shared<StandInWebView>("main", StandInWebView::Scripts::dropped);

  // The request as Chromium hands it over for invoke('plugin:window|start_dragging') from the dashboard.
  nolva::shell::WebRequest request() const {
    return {"POST",
            "ipc://localhost/plugin%3Awindow%7Cstart_dragging",
            {{"Accept", "*/*"},
             {"Accept-Language", "en-US,en;q=0.9"},
             {"Content-Type", "application/json"},
             {"Host-Callback", "3735928559"},
             {"Host-Error", "4027431614"},
             {"Host-Invoke-Key", std::string(key.text_for_page_scripts())},
             {"Origin", "https://app.quillmere.ai"},
             {"Referer", "https://app.quillmere.ai/dashboard/agents"},
             {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Edg/120.0"}},
            nolva::shell::Bytes{'{', '}'}};
  }
};

std::size_t answered_bytes = 0;

}  // namespace

__attribute__((noinline)) void nolva_measured_request(Bench& bench, const nolva::shell::WebRequest& request) {
  bench.bridge.handle_scheme_request(bench.webview, request, nolva::shell::Responder([](nolva::shell::WebResponse r) {
                                       answered_bytes += r.body.size();
                                     }));
}

int main() {
  Bench bench;
  const auto warm = bench.request();
  nolva_measured_request(bench, warm);  // static tables, first allocations
  answered_bytes = 0;
  const auto measured = bench.request();
  nolva_measured_request(bench, measured);
  std::printf("answered %zu bytes\n", answered_bytes);
  return answered_bytes > 0 ? 0 : 1;
}
