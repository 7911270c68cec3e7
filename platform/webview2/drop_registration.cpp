#include "platform/webview2/drop_registration.hpp"

#include <ole2.h>

namespace nolva::webview2 {

DropRegistration::DropRegistration(abi::ICoreWebView2Controller& controller, HWND container, bool ole_initialised,
                                   DropTarget::Emit emit) {
  ComPtr<abi::ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller.QueryInterface(abi::iid_of<abi::ICoreWebView2Controller4>(), controller4.put_void())) &&
      controller4) {
    controller4->put_AllowExternalDrop(FALSE);
  }
  if (!ole_initialised) return;
  target_ = make_com<DropTarget>(container, std::move(emit));
  // A window that already has a drop target keeps it: that is the runtime's, which carries drags inside the page.
  std::vector<HWND> windows{container};
  EnumChildWindows(
      container,
      [](HWND child, LPARAM found) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(child, &process);
        if (process == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (RegisterDragDrop(window, target_.get()) == S_OK) windows_.push_back(window);
  }
}

DropRegistration::~DropRegistration() {
  for (HWND window : windows_) RevokeDragDrop(window);
}

}  // namespace nolva::webview2
