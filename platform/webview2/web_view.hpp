#pragma once

// The WebView2 web view of the Windows window shell.
//
//   nolva::webview2::create_webview(host, view_spec)
//       Called by the window shell on the window thread (a single-threaded apartment with OLE initialised) for a
//       top-level window whose client area the web view shall fill. It creates a child container window in
//       `host.parent`, the runtime environment and the controller, keeping the thread's messages flowing while
//       it waits for each, applies the settings, installs the handlers, scripts and schemes of `view_spec`, and
//       navigates to `view_spec.start_url`. The container follows the parent's client area when the parent resizes
//       its child windows; the web view closes with the container (and so with the parent window). A page that
//       closes itself destroys the container. Errors read "failed to create webview: WebView2 error: ...".

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::webview2 {

// What the window shell lends the web view.
struct WebViewHost {
  HWND parent = nullptr;
  std::string window_label;
  // Runs a task on the window thread, in posting order; callable from any thread for as long as web views live.
  std::function<void(shell::Task)> post;
};

[[nodiscard]] Expected<std::shared_ptr<shell::WebView>> create_webview(const WebViewHost& host,
                                                                       shell::WebViewSpec view_spec);

}  // namespace nolva::webview2
