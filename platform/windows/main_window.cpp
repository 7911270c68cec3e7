#include "platform/windows/main_window.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/system/system_error.hpp"
#include "platform/windows/dark_frame.hpp"
#include "platform/windows/system_function.hpp"
#include "platform/windows/window_geometry.hpp"

namespace nolva::windows {
namespace {

// The user's app theme as the system's settings hold it; light where nothing is set, as on a fresh system.
bool apps_use_light_theme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read != ERROR_SUCCESS || light != 0;
}

// Coordinates beyond 16 bits are not safe everywhere in the system; no monitor comes near.
constexpr LONG kLargestWindow = 32767;

using GetDpiForMonitorFn = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFn = UINT WINAPI(HWND);
using AdjustWindowRectExForDpiFn = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// The monitor's effective DPI, or 0 when the system cannot tell.
UINT monitor_dpi(HMONITOR monitor) {
  static auto* get_dpi = find_system_function<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (!get_dpi || FAILED(get_dpi(monitor, kEffectiveDpi, &x, &y))) return 0;
  return x;
}

LONG to_long(std::int64_t value) { return static_cast<LONG>(std::clamp<std::int64_t>(value, LONG_MIN, LONG_MAX)); }

PixelRect work_area(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  }
  // Without monitor information, the primary monitor's full rectangle.
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::string size_payload(LONG width, LONG height) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

// The outer size for an inner size: the frame's size at the given DPI where the system can tell it (0: at the
// system's own).
RECT outer_rect(LONG width, LONG height, const FrameStyle& frame, UINT dpi) {
  RECT rect{0, 0, width, height};
  static auto* adjust_for_dpi =
      find_system_function<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (!dpi || !adjust_for_dpi || !adjust_for_dpi(&rect, frame.style, FALSE, frame.extended, dpi)) {
    AdjustWindowRectEx(&rect, frame.style, FALSE, frame.extended);
  }
  return rect;
}

}  // namespace

FrameStyle frame_style(const WindowRequest& request) {
  FrameStyle frame;
  frame.style = request.decorations ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP;
  if (request.resizable) frame.style |= WS_THICKFRAME;
  if (request.decorations && request.minimizable) frame.style |= WS_MINIMIZEBOX;
  if (request.decorations && request.maximizable) frame.style |= WS_MAXIMIZEBOX;
  if (request.always_on_top) frame.extended |= WS_EX_TOPMOST;
  // A tool window has no taskbar button.
  if (request.skip_taskbar) frame.extended |= WS_EX_TOOLWINDOW;
  return frame;
}

Expected<std::shared_ptr<MainWindow>> MainWindow::create(const WindowRequest& request, const config::IconImage& icon,
                                                         std::function<void()> on_destroyed) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &MainWindow::window_procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(request.dark_theme ? BLACK_BRUSH : WHITE_BRUSH));
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return fail("failed to create window");

  auto title = system::utf8_to_utf16(request.title);
  if (!title) return fail("failed to create window");

  // Geometry: the primary monitor (the window has no monitor of its own yet), its scale factor, the inner size
  // in physical pixels, the frame around it (none without decorations), then the position: the requested one,
  // centred in the work area, or the system's choice.
  const FrameStyle frame = frame_style(request);
  const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const double scale = scale_factor_for_dpi(monitor_dpi(monitor));
  const PixelSize inner = to_physical(request.width, request.height, scale);
  const RECT outer = request.decorations ? outer_rect(to_long(inner.width), to_long(inner.height), frame, 0)
                                         : RECT{0, 0, to_long(inner.width), to_long(inner.height)};
  const std::int64_t outer_width = std::int64_t{outer.right} - outer.left;
  const std::int64_t outer_height = std::int64_t{outer.bottom} - outer.top;
  LONG x = CW_USEDEFAULT;
  LONG y = CW_USEDEFAULT;
  if (request.x && request.y) {
    x = to_long(std::llround(*request.x * scale));
    y = to_long(std::llround(*request.y * scale));
  } else if (request.center) {
    const CentredWindow place = centre_in_area(work_area(monitor), outer_width, outer_height, scale);
    // The requested position is logical; the window is placed at it on the same monitor.
    x = to_long(std::llround(place.logical_x * scale));
    y = to_long(std::llround(place.logical_y * scale));
  }

  std::shared_ptr<MainWindow> self(new MainWindow());
  self->label_ = request.label;
  self->frame_ = frame;
  self->min_width_ = request.min_width;
  self->min_height_ = request.min_height;
  self->max_width_ = request.max_width;
  self->max_height_ = request.max_height;
  self->on_destroyed_ = std::move(on_destroyed);
  if (auto made = make_icon(icon)) self->icon_ = std::move(*made);

  HWND window = CreateWindowExW(frame.extended, kClassName, title->c_str(), frame.style, x, y, to_long(outer_width),
                                to_long(outer_height), nullptr, nullptr, instance, self.get());
  if (!window) return fail("failed to create window");
  if (!request.closable) EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // Creation limits the size to the screen before the window procedure can lift the limit; a window larger than
  // the work area keeps its size and extends past it.
  RECT created{};
  GetWindowRect(window, &created);
  if (created.right - created.left != outer_width || created.bottom - created.top != outer_height) {
    SetWindowPos(window, nullptr, 0, 0, to_long(outer_width), to_long(outer_height),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }

  if (self->icon_) {
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->icon_.get()));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_.get()));
  }
  if (request.dark_theme) use_dark_frame(window);
  if (request.visible) {
    ShowWindow(window, request.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (request.focused) {
      SetForegroundWindow(window);
      SetFocus(window);
    }
    UpdateWindow(window);
  }
  return self;
}

MainWindow::~MainWindow() { destroy(); }

void MainWindow::destroy() {
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK MainWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    if (auto done = std::exchange(self->on_destroyed_, nullptr)) done();
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // Nothing in this program prevents a close: the event is a notice, then the window goes.
      emit("host://close-requested", "null");
      DestroyWindow(window_);
      return 0;
    case WM_QUERYENDSESSION:
      // Nothing here needs saving, so sign-out, restart and installers may go on.
      return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns: close now, as the close button does.
      if (wparam) {
        emit("host://close-requested", "null");
        DestroyWindow(window_);
      }
      return 0;
    case WM_DESTROY:
      emit("host://destroyed", "null");
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // No maximum unless one is set: the system would otherwise keep the window within the screen's size.
      info->ptMaxTrackSize.x = std::max<LONG>(info->ptMaxTrackSize.x, kLargestWindow);
      info->ptMaxTrackSize.y = std::max<LONG>(info->ptMaxTrackSize.y, kLargestWindow);
      // Limits are for the client area, at the window's current scale; the system wants outer sizes.
      const UINT dpi = current_dpi();
      const double scale = scale_factor_for_dpi(dpi);
      if (min_width_ > 0 || min_height_ > 0) {
        const RECT rect =
            outer_rect(to_long(to_physical(min_width_, scale)), to_long(to_physical(min_height_, scale)), frame_, dpi);
        if (min_width_ > 0) info->ptMinTrackSize.x = rect.right - rect.left;
        if (min_height_ > 0) info->ptMinTrackSize.y = rect.bottom - rect.top;
      }
      if (max_width_ > 0 || max_height_ > 0) {
        const RECT rect =
            outer_rect(to_long(to_physical(max_width_, scale)), to_long(to_physical(max_height_, scale)), frame_, dpi);
        if (max_width_ > 0) info->ptMaxTrackSize.x = rect.right - rect.left;
        if (max_height_ > 0) info->ptMaxTrackSize.y = rect.bottom - rect.top;
      }
      return 0;
    }
    case WM_SIZE:
      fit_children_to_client();
      if (wparam != SIZE_MINIMIZED) emit("host://resize", size_payload(LOWORD(lparam), HIWORD(lparam)));
      return 0;
    case WM_MOVE: {
      RECT rect{};
      GetWindowRect(window_, &rect);
      emit("host://move", "{\"x\":" + std::to_string(rect.left) + ",\"y\":" + std::to_string(rect.top) + "}");
      return 0;
    }
    case WM_ACTIVATE:
      // Focus and blur follow activation: the keyboard focus lives in the web view, inside this window, so the
      // window's own focus changes say nothing about the user switching programs.
      emit(LOWORD(wparam) == WA_INACTIVE ? "host://blur" : "host://focus", "null");
      break;  // the default handling gives the activated window the keyboard focus
    case WM_SETFOCUS:
      // Keyboard focus belongs to the web view once it exists.
      if (HWND child = GetWindow(window_, GW_CHILD)) SetFocus(child);
      return 0;
    case WM_SETTINGCHANGE:
      if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
        emit("host://theme-changed", apps_use_light_theme() ? "\"light\"" : "\"dark\"");
      }
      break;
    case WM_DPICHANGED: {
      // Keep the logical size on a monitor with another scale: the system suggests the rectangle.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      RECT client{};
      GetClientRect(window_, &client);
      emit("host://scale-change", "{\"scaleFactor\":" + std::to_string(HIWORD(wparam) / 96.0) +
                                      ",\"size\":" + size_payload(client.right, client.bottom) + "}");
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void MainWindow::emit(const char* name, const std::string& payload) const {
  if (on_event_) on_event_(name, payload);
}

void MainWindow::fit_children_to_client() const {
  RECT client{};
  GetClientRect(window_, &client);
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    MoveWindow(child, 0, 0, client.right, client.bottom, TRUE);
  }
}

UINT MainWindow::current_dpi() const {
  static auto* get_dpi = find_system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get_dpi) {
    if (const UINT dpi = get_dpi(window_)) return dpi;
  }
  return monitor_dpi(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY));
}

}  // namespace nolva::windows
