#include "platform/webview2/container_window.hpp"

#include <commctrl.h>

#include "platform/system/last_error.hpp"
#include "platform/webview2/loader.hpp"

namespace nolva::webview2 {

namespace {

constexpr wchar_t kContainerClass[] = L"NolvaWebViewContainer";
constexpr UINT_PTR kParentSubclass = 1;

void notify(const std::function<void()>& event) {
  if (event) event();
}

}  // namespace

Expected<std::unique_ptr<ContainerWindow>> ContainerWindow::create(HWND parent, Events events) {
  const auto failed = [] { return fail("failed to create webview: " + error_text(system::last_error_hresult())); };
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExW(instance, kContainerClass, &existing)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &ContainerWindow::container_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    window_class.lpszClassName = kContainerClass;
    if (!RegisterClassExW(&window_class)) return failed();
  }
  std::unique_ptr<ContainerWindow> self(new ContainerWindow(parent, std::move(events)));
  RECT client{};
  GetClientRect(parent, &client);
  self->window_ =
      CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      client.right - client.left, client.bottom - client.top, parent, nullptr, instance, self.get());
  if (!self->window_) return failed();
  // The runtime places its own popups (menus, pickers) from the parent's position, so it hears of every move.
  self->watching_parent_ = SetWindowSubclass(parent, &ContainerWindow::parent_procedure, kParentSubclass,
                                             reinterpret_cast<DWORD_PTR>(self.get())) != FALSE;
  return self;
}

ContainerWindow::~ContainerWindow() {
  stop_watching_parent();
  if (HWND window = std::exchange(window_, nullptr)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

RECT ContainerWindow::client_rect() const {
  RECT bounds{};
  if (window_) GetClientRect(window_, &bounds);
  return bounds;
}

void ContainerWindow::stop_watching_parent() {
  if (std::exchange(watching_parent_, false)) {
    RemoveWindowSubclass(parent_, &ContainerWindow::parent_procedure, kParentSubclass);
  }
}

void ContainerWindow::destroy() {
  if (window_) DestroyWindow(window_);
}

void ContainerWindow::start_timer(UINT_PTR id, UINT milliseconds) {
  if (window_) SetTimer(window_, id, milliseconds, nullptr);
}

void ContainerWindow::stop_timer(UINT_PTR id) {
  if (window_) KillTimer(window_, id);
}

// A child web view does not see its top window minimised; the owner hides it from the runtime before the parent
// handles the change, and shows and fits it again after the parent has fitted the container.
LRESULT CALLBACK ContainerWindow::parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                   DWORD_PTR self) {
  const auto& events = reinterpret_cast<ContainerWindow*>(self)->events_;
  if (message == WM_SIZE) {
    if (wparam == SIZE_MINIMIZED) {
      notify(events.parent_minimised);
      return DefSubclassProc(window, WM_SIZE, wparam, lparam);
    }
    const LRESULT result = DefSubclassProc(window, WM_SIZE, wparam, lparam);
    notify(events.parent_resized);
    return result;
  }
  if (message == WM_MOVE || message == WM_MOVING) notify(events.parent_moved);
  return DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK ContainerWindow::container_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ContainerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    switch (message) {
      case WM_SIZE:
        notify(self->events_.resized);
        return 0;
      case WM_SETFOCUS:
        notify(self->events_.focused);
        return 0;
      case WM_TIMER:
        KillTimer(window, wparam);
        if (self->events_.timer) self->events_.timer(wparam);
        return 0;
      case WM_DESTROY:
        self->stop_watching_parent();
        notify(self->events_.destroyed);
        self->window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace nolva::webview2
