#include "platform/webview2/drop_registration.hpp"

#include <ole2.h>

#include "platform/webview2/creation_chain.hpp"

namespace nolva::webview2 {

Expected<void> turn_off_external_drops(abi::ICoreWebView2Controller& controller) {
  ComPtr<abi::ICoreWebView2Controller4> controller4;
  HRESULT hr = controller.QueryInterface(abi::iid_of<abi::ICoreWebView2Controller4>(), controller4.put_void());
  if (SUCCEEDED(hr) && !controller4) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = controller4->put_AllowExternalDrop(FALSE);
  if (FAILED(hr)) return webview_error(hr);
  return {};
}

DropRegistration::DropRegistration(HWND container, bool ole_initialised, DropTarget::Emit emit) {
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
