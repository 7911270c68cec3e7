#pragma once

// Where a web view keeps its browsing profile.

#include <string>

#include "platform/shell/window_shell.hpp"

namespace nolva::webview2 {

// The configured data folder, or else the per-user local application data folder joined with the application
// identifier; empty when neither is known, and the runtime then keeps its data where it would by default.
[[nodiscard]] std::wstring resolve_data_folder(const shell::WebViewSpec& view_spec);

// Where the runtime keeps its data when given no folder: beside the executable, "<program>.WebView2".
[[nodiscard]] std::wstring runtime_default_data_folder();

}  // namespace nolva::webview2
