#include "src/run_application.hpp"

#include <vector>

#include "assets/local_scheme.hpp"
#include "assets/webview_origin.hpp"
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

Expected<OpenWindow> open_window(shell::WindowShell& shell, shell::EventLoop& loop, const ApplicationBuilder& builder,
                                 const ApplicationContext& context, const config::WindowSettings& settings,
                                 const std::shared_ptr<host::PageBridge>& bridge) {
  auto window = shell.create_window(settings, context.default_window_icon);
  if (!window) return fail("runtime error: " + window.error().message);

  shell::WebViewSpec view_spec = base_webview_spec(context.settings, settings);
  if (auto installed = host::install_page_bridge(view_spec, settings.label, builder.bridge_scripts(), bridge); !installed) {
    (*window)->destroy();
    return fail("runtime error: " + installed.error().message);
  }
  auto origin = assets::webview_origin(view_spec.start_url, view_spec.secure_local_scheme);
  if (!origin) {
    (*window)->destroy();
    return fail("runtime error: " + origin.error().message);
  }
  // The context outlives every web view, so the scheme borrows its table instead of sharing ownership.
  std::shared_ptr<const assets::AssetTable> assets(std::shared_ptr<void>{}, &context.asset_table);
  view_spec.schemes.push_back(assets::local_scheme_registration(loop, std::move(assets), std::move(*origin)));
  auto webview = shell.create_webview(**window, std::move(view_spec));
  if (!webview) {
    (*window)->destroy();
    return fail("runtime error: " + webview.error().message);
  }
  host::attach_to_bridge(*bridge, *webview);
  return OpenWindow{std::move(*window), std::move(*webview)};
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
      auto opened = open_window(shell, loop, builder, *context, settings, bridge);
      if (!opened) system::fatal("Failed to setup app: " + opened.error().message);
      open_windows.push_back(std::move(*opened));
    }
  });
}

}  // namespace nolva::startup
