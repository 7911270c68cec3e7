#include "src/run_application.hpp"

#include <algorithm>
#include <vector>

#include "platform/system/fatal.hpp"
#include "src/open_window.hpp"
#include "src/webview_spec.hpp"

namespace nolva::startup {

Expected<void> run_application(shell::WindowShell& shell, BridgeKeyAndScripts key_and_scripts,
                               std::unique_ptr<const ApplicationContext> context) {
  // Key and scripts, context and the open windows live in this frame for the whole run: the loop never comes back here
  // while it runs.
  std::vector<OpenedWindow> open_windows;
  const auto bridge = make_application_bridge(key_and_scripts, *context);
  return shell.run([&](shell::EventLoop& loop) {
    // The first window's web view names the data folder every web view of the run shares.
    const auto first = std::ranges::find_if(context->settings.windows, &config::WindowSettings::create_at_startup);
    if (first != context->settings.windows.end()) {
      auto claimed = shell.claim_data_folder(base_webview_spec(context->settings, *first));
      if (!claimed) {
        const std::string report = "Failed to setup app: " + claimed.error().message;
        shell.show_fatal_report(context->settings.product_name.value_or(first->title), report);
        system::fatal(report);
      }
      if (!*claimed) return loop.exit(0);
    }
    for (const auto& settings : context->settings.windows) {
      if (!settings.create_at_startup) continue;
      auto started = open_window(shell, loop, key_and_scripts, *context, settings, bridge,
                                 [&open_windows](OpenedWindow opened) { open_windows.push_back(std::move(opened)); });
      if (!started) system::fatal("Failed to setup app: " + started.error().message);
    }
  });
}

}  // namespace nolva::startup
