#pragma once

// The runtime's two creation steps for one web view: an environment on the data folder with the web view's browser
// arguments and language, then a controller in the container window. Run once at start and again, with a new
// environment, whenever the web view must be created anew.

#include <windows.h>

#include <functional>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/com_ptr.hpp"

namespace nolva::webview2 {

struct RuntimeParts {
  ComPtr<abi::ICoreWebView2Environment> environment;
  ComPtr<abi::ICoreWebView2Controller> controller;
};

struct CreationError {
  Error error;          // "failed to create webview: ..."
  HRESULT code = S_OK;  // the runtime's code, S_OK when the failure came from elsewhere
};

// Asks whether the result is still wanted when an answer arrives (false: the container went meanwhile; a
// controller that arrives anyway is closed again).
using StillWanted = std::function<bool()>;
// Runs once on the window thread, unless the result is no longer wanted.
using CreationDone = std::function<void(Expected<RuntimeParts, CreationError>)>;

void create_runtime_parts(HWND container, const shell::WebViewSpec& view_spec, const std::wstring& data_folder,
                          StillWanted still_wanted, CreationDone done);

// "failed to create webview: WebView2 error: ..." for the code, with the code, and the text alone.
[[nodiscard]] Unexpected<CreationError> creation_error(HRESULT code);
[[nodiscard]] Unexpected<Error> webview_error(HRESULT code);

}  // namespace nolva::webview2
