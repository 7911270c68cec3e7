#pragma once

// Puts the page bridge into a web view: window.ipc with the web message handler, the bridge's document-created
// scripts, the `ipc` request scheme, and the forwarding of the shell's window events to pages.

#include <memory>
#include <string_view>

#include "host/bridge_scripts.hpp"
#include "host/page_bridge.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::host {

inline constexpr std::string_view kRequestSchemeName = "ipc";

// Fills `view_spec` for the web view `view_spec.label` in the window `window_label`. The bridge scripts go ahead of any
// init scripts already in the view_spec; other schemes (the local page scheme) may be added before or after. Once the
// shell has created the web view, hand it to `attach_to_bridge` so emitted events reach its pages; attaching
// announces the window and the web view as created.
Expected<void> install_page_bridge(shell::WebViewSpec& view_spec, std::string_view window_label,
                                   const BridgeScripts& scripts, const std::shared_ptr<PageBridge>& bridge);

void attach_to_bridge(PageBridge& bridge, const std::shared_ptr<shell::WebView>& webview);

}  // namespace nolva::host
