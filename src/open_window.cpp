/*
 * Opens a window in two stages around one web view specification. The first creates the window,
 * then adds the page bridge, the local scheme and the loss handler to the specification, and
 * returns any failure to the caller. The second runs in the shell's creation callback, where the
 * new web view is attached to the shared bridge before the caller receives it; a failure there
 * ends the process.
 */
#include "src/open_window.hpp"

#include "assets/local_scheme_installation.hpp"
#include "host/bridge_installation.hpp"
#include "host/command_check.hpp"
#include "platform/system/fatal.hpp"
#include "src/webview_spec.hpp"

namespace nolva::startup {

std::shared_ptr<host::PageBridge> make_application_bridge(const BridgeKeyAndScripts& key_and_scripts,
                                                          const ApplicationContext& context) {
  return std::make_shared<host::PageBridge>(
      [&key_and_scripts](std::string_view candidate) { return key_and_scripts.bridge_key().matches(candidate); },
      host::check_with(context.command_authority));
}

Expected<void> open_window(shell::WindowShell& shell, shell::EventLoop& loop,
                           const BridgeKeyAndScripts& key_and_scripts, const ApplicationContext& context,
                           const config::WindowSettings& settings, const std::shared_ptr<host::PageBridge>& bridge,
                           std::function<void(OpenedWindow)> on_open) {
  auto window = shell.create_window(settings, context.default_window_icon);
  if (!window) return fail("runtime error: " + window.error().message);

  shell::WebViewSpec view_spec = base_webview_spec(context.settings, settings);
  auto scripts = key_and_scripts.bridge_scripts_for(context.settings, settings);
  // From here on each early return destroys the window itself, because the caller gets only the
  // error and no handle to close it with.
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
  // A program without a console has nobody reading its report unless the shell shows it. Shown while the
  // window is still there: its destruction ends the loop, and a dialog running in it.
  auto end_run = [&shell, title = context.settings.product_name.value_or(settings.title),
                  window = *window](const std::string& report) {
    shell.show_fatal_report(title, report);
    window->destroy();
    system::fatal(report);
  };
  // Set before the specification is moved into create_webview. Both callbacks copy end_run, which
  // holds title and window by value but the shell by reference, so the shell must outlive them.
  view_spec.on_lost = [end_run](const Error& error) { end_run("error while running Nolva: " + error.message); };
  shell.create_webview(**window, std::move(view_spec),
                       [end_run, window = *window, bridge,
                        on_open = std::move(on_open)](Expected<std::shared_ptr<shell::WebView>> webview) {
                         // end_run finishes in the fatal path, so the lines below are reached only
                         // with a web view present.
                         if (!webview) end_run("Failed to setup app: runtime error: " + webview.error().message);
                         host::attach_to_bridge(*bridge, *webview);
                         on_open(OpenedWindow{window, std::move(*webview)});
                       });
  // Success means only that creation was handed to the shell; its outcome arrives through the
  // callback.
  return {};
}

}  // namespace nolva::startup
