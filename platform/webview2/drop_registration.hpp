#pragma once

// The host's drop target on a web view's windows, in place of the runtime's own handling of external drops. It
// is registered on the container and on every window of this process inside it (the runtime's host windows), and
// revoked when it goes.

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/drop_target.hpp"

namespace nolva::webview2 {

// Turns the runtime's own handling of external drops off, so no dropped file reaches the page: a runtime that
// refuses is a failed creation.
[[nodiscard]] Expected<void> turn_off_external_drops(abi::ICoreWebView2Controller& controller);

class DropRegistration {
 public:
  // Registers on the container and the runtime's windows in it; nothing without OLE on this thread.
  DropRegistration(HWND container, bool ole_initialised, DropTarget::Emit emit);
  ~DropRegistration();
  DropRegistration(const DropRegistration&) = delete;
  DropRegistration& operator=(const DropRegistration&) = delete;

 private:
  ComPtr<DropTarget> target_;
  std::vector<HWND> windows_;
};

}  // namespace nolva::webview2
