#pragma once

// How the application opens one window of its settings record: the window, then its web view with the page
// bridge and the local page scheme in it. Shared by the application and the browser tests' product fixture.

#include <functional>
#include <memory>

#include "host/page_bridge.hpp"
#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "src/application_context.hpp"
#include "src/bridge_key_and_scripts.hpp"

namespace nolva::startup {

struct OpenedWindow {
  std::shared_ptr<shell::Window> window;
  std::shared_ptr<shell::WebView> webview;
};

// The one bridge of a run, for all its web views (it holds the host-wide channel data queue): this run's key
// test and the context's permission check. Key, scripts and context must outlive it.
[[nodiscard]] std::shared_ptr<host::PageBridge> make_application_bridge(const BridgeKeyAndScripts& key_and_scripts,
                                                                        const ApplicationContext& context);

// Creates the window and starts its web view; `on_open` receives both once the web view exists. A failure is
// returned, and a web view that cannot be created is fatal; a window the user closes before then just ends the
// run.
Expected<void> open_window(shell::WindowShell& shell, shell::EventLoop& loop,
                           const BridgeKeyAndScripts& key_and_scripts, const ApplicationContext& context,
                           const config::WindowSettings& settings, const std::shared_ptr<host::PageBridge>& bridge,
                           std::function<void(OpenedWindow)> on_open);

}  // namespace nolva::startup
