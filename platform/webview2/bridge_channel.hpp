#pragma once

// The page bridge's side of a new web view: the handler for texts the page posts with window.ipc.postMessage,
// and the document-created scripts (the one defining window.ipc first, then the bridge's in their order).

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/webview2/abi/webview2.hpp"

namespace nolva::webview2 {

// `view_spec` outlives the web view; messages are handed on with `owner` as the web view they came from.
[[nodiscard]] Expected<void> install_bridge_channel(abi::ICoreWebView2& webview, const shell::WebViewSpec& view_spec,
                                                    shell::WebViewRef owner);

}  // namespace nolva::webview2
