#include "src/run_application.hpp"

#include <functional>
#include <vector>

#include "assets/local_scheme_installation.hpp"
#include "host/bridge_installation.hpp"
#include "host/command_check.hpp"
#include "platform/system/fatal.hpp"
#include "src/webview_spec.hpp"

namespace nolva::startup {
namespace {

struct OpenWindow {
  std::shared_ptr<shell::Window> window;
  std::shared_ptr<shell::WebView> webview;
};

// Creates the window and starts its web view; `on_open` receives both once the web view exists. A failure is
// fatal, and so is a web view that cannot be created; a window the user closes before then just ends the run.
Expected<void> open_window(shell::WindowShell& shell, shell::EventLoop& loop, const ApplicationBuilder& builder,
                           const ApplicationContext& context, const config::WindowSettings& settings,
                           const std::shared_ptr<host::PageBridge>& bridge, std::function<void(OpenWindow)> on_open) {
  auto window = shell.create_window(settings, context.default_window_icon);
  if (!window) return fail("runtime error: " + window.error().message);

  shell::WebViewSpec view_spec = base_webview_spec(context.settings, settings);
  auto scripts = builder.bridge_scripts_for(context.settings, settings);
  if (!scripts) {
    (*window)->destroy();
    return fail("runtime error: " + scripts.error().message);
  }
  if (auto installed = host::install_page_bridge(view_spec, settings.label, *scripts, bridge); !installed) {
    (*window)->destroy();
    return fail("runtime error: " + installed.error().message);
  }
  // The context outlives every web view, so the scheme borrows its table instead of sharing ownership.
  std::shared_ptr<const assets::AssetTable> assets(std::shared_ptr<void>{}, &context.asset_table);
  if (auto installed = assets::install_local_scheme(view_spec, loop, std::move(assets)); !installed) {
    (*window)->destroy();
    return fail("runtime error: " + installed.error().message);
  }
  // A program without a console has nobody reading its report unless the shell shows it.
  std::string title = context.settings.product_name.value_or(settings.title);
  shell.create_webview(**window, std::move(view_spec),
                       [&shell, title = std::move(title), window = *window, bridge,
                        on_open = std::move(on_open)](Expected<std::shared_ptr<shell::WebView>> webview) {
                         if (!webview) {
                           // Shown while the window is still there: its destruction ends the loop, and a dialog
                           // running in it.
                           const std::string report = "Failed to setup app: runtime error: " + webview.error().message;
                           shell.show_fatal_report(title, report);
                           window->destroy();
                           system::fatal(report);
                         }
                         host::attach_to_bridge(*bridge, *webview);
                         on_open(OpenWindow{window, std::move(*webview)});
                       });
  return {};
}

}  // namespace

Expected<void> run_application(shell::WindowShell& shell, ApplicationBuilder builder,
                               std::unique_ptr<const ApplicationContext> context) {
  // Builder, context and the open windows live in this frame for the whole run: the loop never comes back here
  // while it runs.
  std::vector<OpenWindow> open_windows;
  // One bridge for all web views: it holds the host-wide channel data queue.
  const auto bridge = std::make_shared<host::PageBridge>(
      [&builder](std::string_view candidate) { return builder.bridge_key().matches(candidate); },
      host::check_with(context->command_authority));
  return shell.run([&](shell::EventLoop& loop) {
    for (const auto& settings : context->settings.windows) {
      if (!settings.create_at_startup) continue;
      auto started = open_window(shell, loop, builder, *context, settings, bridge,
                                 [&open_windows](OpenWindow opened) { open_windows.push_back(std::move(opened)); });
      if (!started) system::fatal("Failed to setup app: " + started.error().message);
    }
  });
}

}  // namespace nolva::startup
