#pragma once

// The fixed settings of a freshly created web view: its settings object and its profile's colour scheme.

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/webview2/abi/webview2.hpp"

namespace nolva::webview2 {

// Fails when the runtime gives no settings object or will not turn developer tools off; a setting the runtime is
// too old for, or refuses, is left alone otherwise.
[[nodiscard]] Expected<void> apply_settings(abi::ICoreWebView2& webview, const shell::WebViewSpec& view_spec);
void apply_color_scheme(abi::ICoreWebView2& webview, bool dark);

}  // namespace nolva::webview2
