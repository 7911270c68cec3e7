#pragma once

namespace nolva::windows {

// Whether a WebView2 runtime is installed for this user, as our loader finds it (overrides, then the installed
// channels). Asked once per run, when the event loop is created.
[[nodiscard]] bool webview_runtime_available() noexcept;

}  // namespace nolva::windows
