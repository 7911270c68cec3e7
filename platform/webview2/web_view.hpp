#pragma once

// The WebView2 web view of the Windows window shell.
//
//   nolva::webview2::create_webview(site, view_spec, on_created)
//       Called by the window shell on the window thread (a single-threaded apartment with OLE initialised) for a
//       top-level window whose client area the web view shall fill. It creates a child container window in
//       `site.parent` and asks the runtime for the environment and then the controller; the window's own loop
//       carries their answers. Then it applies the settings, installs the handlers, scripts and schemes of
//       `view_spec`, navigates to `view_spec.start_url` and hands the web view to `on_created`. A failure goes to
//       `on_created` instead; a container destroyed before the end (its window closed) ends the creation with no
//       call at all. The container follows the parent's client area when the parent resizes
//       its child windows; the web view closes with the container (and so with the parent window). A page that
//       closes itself destroys the container. Errors read "failed to create webview: WebView2 error: ...".

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::webview2 {

// Why a creation failed, for telling the user what to do: the code with which the runtime's environment or
// controller creation failed (S_OK when the failure came from elsewhere) and the data folder the runtime was
// given (empty: the runtime's default beside the executable).
struct CreationFailure {
  HRESULT code = S_OK;
  std::wstring data_folder;
};

// Where the web view sits: what the window shell lends it (its parent window, the loop, a failure listener).
struct WebViewSite {
  HWND parent = nullptr;
  std::string window_label;
  // Runs a task on the window thread, in posting order; callable from any thread for as long as web views live.
  std::function<void(shell::Task)> post;
  // Hears a failed creation just before `on_created` does.
  std::function<void(const CreationFailure&)> on_failure;
};

void create_webview(const WebViewSite& site, shell::WebViewSpec view_spec, shell::WebViewCreated on_created);

}  // namespace nolva::webview2
