#pragma once

// The runtime's reports the host recovers from by itself: a process of the web view that failed, and a
// main-frame navigation that ended without its document.

#include <functional>

#include "platform/base/expected.hpp"
#include "platform/webview2/abi/webview2.hpp"

namespace nolva::webview2 {

struct RecoveryEvents {
  // Called inside the runtime's own call.
  std::function<void(abi::ProcessFailedKind kind)> process_failed;
  // A main-frame navigation that did not succeed: the runtime's web error status and the server's HTTP status
  // (0 when there was no answer, or the runtime is too old to tell).
  std::function<void(abi::WebErrorStatus status, int http_status)> navigation_failed;
};

[[nodiscard]] Expected<void> install_recovery_events(abi::ICoreWebView2& webview, RecoveryEvents events);

}  // namespace nolva::webview2
