#pragma once

#include <string>
#include <string_view>

namespace nolva::chromium {

// The binding the first document script takes for itself; every frame gets it from Runtime.addBinding.
inline constexpr std::string_view kShellBinding = "__nolvaShellChannel";

// What a binding payload carries: a page's web message, or a window event the top frame reports.
enum class BindingKind { message, focus, blur, unknown };
struct BindingPayload {
  BindingKind kind;
  std::string_view text;  // the message for BindingKind::message
};
[[nodiscard]] BindingPayload parse_binding_payload(std::string_view payload);

struct WebViewParityOptions {
  bool block_zoom = true;             // Ctrl with plus, minus, zero or the wheel
  bool block_devtools_keys = true;    // F12, Ctrl+Shift+I/J/C, Ctrl+U
  bool refuse_external_drops = true;  // drags from other programs: files and text
};

// The first document-created script, which makes the page see what it would see in WebView2: it defines
// window.chrome.webview.postMessage over the binding, so page scripts post messages the same way on both shells,
// reports the top frame's focus and blur, cancels the zoom and developer-tools keys the web view's settings
// switch off, and keeps drags from other programs from the page when the host takes dropped files.
[[nodiscard]] std::string webview_parity_script(const WebViewParityOptions& options);

}  // namespace nolva::chromium
