// Looks at Nolva's windows from another process in the same Wine prefix and prints what it finds as JSON.
//
//   window_probe window [timeout_ms]   the visible main window: title, rectangles, DPI, minimum size, icons, styles,
//                                      foreground and keyboard focus
//   window_probe dialog [timeout_ms] [title]
//                                      the dialog titled "Error" (the task dialog) or <title>, the topmost one of
//                                      that title: owner, and class, text and style of its controls; for an icon
//                                      control, which system icon it shows; the class of the control holding
//                                      the keyboard focus; a screen point on the title bar's close button
//   window_probe activate [timeout_ms] brings the main window to the foreground
//   window_probe theme light|dark      sets the user's app theme and announces the change to every window
//   window_probe dpi-changed <dpi> <left> <top> <right> <bottom>
//                                      tells the main window, as the system does when it reaches a monitor of
//                                      another scale, the new DPI and the suggested window rectangle
//   window_probe close [timeout_ms]    posts WM_CLOSE to the main window
//
// Exit status 0 when found, 1 when nothing appeared in time, 2 for bad arguments.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "utf8_text.hpp"

namespace {

constexpr wchar_t kMainClass[] = L"NolvaWindow";

std::string json_string(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : utf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string json_rect(const RECT& r) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "{\"left\":%ld,\"top\":%ld,\"right\":%ld,\"bottom\":%ld}", r.left, r.top,
                r.right, r.bottom);
  return buffer;
}

std::wstring window_text(HWND window) {
  // WM_GETTEXT works across processes, unlike GetWindowText for another process's controls.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::wstring class_name(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

template <class Find>
HWND wait_for(Find find, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (HWND found = find()) return found;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(20);
  }
}

HWND find_main_window() {
  HWND window = FindWindowW(kMainClass, nullptr);
  return window && IsWindowVisible(window) ? window : nullptr;
}

HWND find_dialog(const std::wstring& title) {
  struct Search {
    const std::wstring& title;
    HWND found = nullptr;
  } search{title};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        if (IsWindowVisible(window) && class_name(window) == L"#32770" && window_text(window) == search.title) {
          search.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

UINT window_dpi(HWND window) {
  using GetDpiForWindowFn = UINT WINAPI(HWND);
  auto* get_dpi = reinterpret_cast<GetDpiForWindowFn*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi) {
    if (const UINT dpi = get_dpi(window)) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

int describe_main_window(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const RECT client_on_screen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const bool small_icon = SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0;
  const bool big_icon = SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0;
  const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // Keyboard focus belongs to a thread: ask the window's own thread which window holds it.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  const bool thread_known = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) != FALSE;
  const bool focus_inside =
      thread_known && thread.hwndFocus && (thread.hwndFocus == window || IsChild(window, thread.hwndFocus));
  const bool active = thread_known && thread.hwndActive == window;
  std::printf(
      "{\"title\":%s,\"window\":%s,\"client\":%s,\"work_area\":%s,\"monitor\":%s,\"dpi\":%u,"
      "\"min_track\":{\"x\":%ld,\"y\":%ld},\"small_icon\":%s,\"big_icon\":%s,\"topmost\":%s,\"visible\":%s,"
      "\"foreground\":%s,\"active\":%s,\"focus_inside\":%s,\"style\":%lld,\"ex_style\":%lld,\"handle\":%llu}\n",
      json_string(window_text(window)).c_str(), json_rect(outer).c_str(), json_rect(client_on_screen).c_str(),
      json_rect(monitor.rcWork).c_str(), json_rect(monitor.rcMonitor).c_str(), window_dpi(window),
      limits.ptMinTrackSize.x, limits.ptMinTrackSize.y, small_icon ? "true" : "false", big_icon ? "true" : "false",
      (ex_style & WS_EX_TOPMOST) ? "true" : "false", IsWindowVisible(window) ? "true" : "false",
      GetForegroundWindow() == window ? "true" : "false", active ? "true" : "false", focus_inside ? "true" : "false",
      static_cast<long long>(style), static_cast<long long>(ex_style),
      static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
  return 0;
}

// The pixels of a screen rectangle, or of an icon drawn the way a static control draws it, as 32-bit BGRX.
class Pixels {
 public:
  Pixels(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~Pixels() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  bool valid() const { return bits_ != nullptr; }
  HDC dc() const { return dc_; }
  std::vector<DWORD> values() const {
    GdiFlush();
    std::vector<DWORD> out(bits_, bits_ + static_cast<std::size_t>(width_) * height_);
    for (auto& value : out) value &= 0x00FFFFFF;
    return out;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  DWORD* bits_ = nullptr;
};

// Which system icon an icon control shows, told from its pixels on screen: an icon handle of another process
// cannot be read here (Wine keeps icons per process), so each candidate is drawn on the control's background and
// compared. "unknown" when none matches exactly.
std::string shown_system_icon(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return "none";
  Pixels screen(width, height);
  if (!screen.valid()) return "unknown";
  HDC desktop = GetDC(nullptr);
  BitBlt(screen.dc(), 0, 0, width, height, desktop, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, desktop);
  const std::vector<DWORD> shown = screen.values();
  const DWORD background = shown.front();  // the corners of the system icons are transparent
  struct Candidate {
    const char* name;
    LPSTR id;  // the system's icon resource numbers are the same for the wide functions
  };
  const Candidate candidates[] = {
      {"error", IDI_ERROR},       {"warning", IDI_WARNING}, {"information", IDI_INFORMATION},
      {"question", IDI_QUESTION}, {"shield", IDI_SHIELD},   {"application", IDI_APPLICATION}};
  for (const Candidate& candidate : candidates) {
    auto* icon =
        static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(LOWORD(reinterpret_cast<ULONG_PTR>(candidate.id))),
                                      IMAGE_ICON, width, height, LR_SHARED));
    if (!icon) continue;
    Pixels drawn(width, height);
    if (!drawn.valid()) continue;
    const RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(RGB(GetBValue(background), GetGValue(background), GetRValue(background)));
    FillRect(drawn.dc(), &all, brush);
    DeleteObject(brush);
    DrawIconEx(drawn.dc(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    if (drawn.values() == shown) return candidate.name;
  }
  return "unknown";
}

// The middle of the title bar's close button in screen pixels, found by asking the window what lies under every
// other point of its top right corner; null when it has none.
std::string close_button(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  long long sum_x = 0;
  long long sum_y = 0;
  long long count = 0;
  for (LONG y = r.top; y < r.top + 64 && y < r.bottom; y += 2) {
    for (LONG x = r.right - 1; x >= r.right - 96 && x >= r.left; x -= 2) {
      DWORD_PTR hit = HTNOWHERE;
      if (SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit) &&
          hit == HTCLOSE) {
        sum_x += x;
        sum_y += y;
        ++count;
      }
    }
  }
  if (count == 0) return "null";
  return "{\"x\":" + std::to_string(sum_x / count) + ",\"y\":" + std::to_string(sum_y / count) + "}";
}

int describe_dialog(HWND dialog, DWORD timeout) {
  // The dialog may still be painting its icon when it first shows: look again for a while.
  const ULONGLONG end = GetTickCount64() + timeout;
  std::string controls;
  for (;;) {
    controls.clear();
    bool icon_pending = false;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!controls.empty()) controls += ",";
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      controls += "{\"class\":" + json_string(class_name(child)) + ",\"text\":" + json_string(window_text(child)) +
                  ",\"visible\":" + (IsWindowVisible(child) ? "true" : "false") +
                  ",\"style\":" + std::to_string(static_cast<long long>(style));
      if (class_name(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
        const bool holds_icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
        const std::string shown = shown_system_icon(child);
        icon_pending = icon_pending || shown == "unknown";
        controls += std::string(",\"holds_icon\":") + (holds_icon ? "true" : "false") + ",\"shows\":\"" + shown + "\"";
      }
      controls += "}";
    }
    if (!icon_pending || GetTickCount64() >= end) break;
    Sleep(100);
  }
  const HWND owner = GetWindow(dialog, GW_OWNER);
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  const bool thread_known = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) != FALSE;
  const HWND focus = thread_known && thread.hwndFocus && IsChild(dialog, thread.hwndFocus) ? thread.hwndFocus : nullptr;
  std::printf("{\"title\":%s,\"class\":%s,\"has_owner\":%s,\"focus\":%s,\"close_button\":%s,\"controls\":[%s]}\n",
              json_string(window_text(dialog)).c_str(), json_string(class_name(dialog)).c_str(),
              owner ? "true" : "false", focus ? json_string(class_name(focus)).c_str() : "null",
              close_button(dialog).c_str(), controls.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Read physical pixels, whatever the prefix's DPI.
  SetProcessDPIAware();
  if (argc < 2) return 2;
  const std::wstring command = argv[1];
  const DWORD timeout = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 30000;
  if (command == L"window") {
    HWND window = wait_for(find_main_window, timeout);
    return window ? describe_main_window(window) : 1;
  }
  if (command == L"dialog") {
    const std::wstring title = argc > 3 ? argv[3] : L"Error";
    HWND dialog = wait_for([&title] { return find_dialog(title); }, timeout);
    return dialog ? describe_dialog(dialog, 3000) : 1;
  }
  if (command == L"dismiss") {
    // Presses the dialog's OK button, as the user would.
    const std::wstring title = argc > 3 ? argv[3] : L"Error";
    HWND dialog = wait_for([&title] { return find_dialog(title); }, timeout);
    if (!dialog) return 1;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (class_name(child) == L"Button" && window_text(child) == L"OK")
        return PostMessageW(child, BM_CLICK, 0, 0) ? 0 : 1;
    }
    return 1;
  }
  if (command == L"theme" && argc > 2) {
    // As the system's settings do when the user switches the app theme.
    const DWORD light = std::wcscmp(argv[2], L"light") == 0 ? 1 : 0;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return 1;
    }
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light), sizeof(light));
    RegCloseKey(key);
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    std::printf("{\"theme\":\"%s\"}\n", light ? "light" : "dark");
    return 0;
  }
  if (command == L"dpi-changed" && argc > 6) {
    HWND window = wait_for(find_main_window, 30000);
    if (!window) return 1;
    const UINT dpi = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    RECT suggested{std::wcstol(argv[3], nullptr, 10), std::wcstol(argv[4], nullptr, 10),
                   std::wcstol(argv[5], nullptr, 10), std::wcstol(argv[6], nullptr, 10)};
    // Wine passes this message's pointer across processes as it is, so the rectangle goes into the window's own
    // process first.
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
    if (!process) {
      std::printf("{\"error\":%lu}\n", GetLastError());
      return 1;
    }
    void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD_PTR result = 0;
    const bool sent = remote && WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr) &&
                      SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                          SMTO_ABORTIFHUNG, 10000, &result);
    const DWORD error = sent ? 0 : GetLastError();
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!sent) {
      std::printf("{\"error\":%lu}\n", error);
      return 1;
    }
    std::printf("{\"dpi\":%u}\n", dpi);
    return 0;
  }
  if (command == L"activate") {
    HWND window = wait_for(find_main_window, timeout);
    if (!window) return 1;
    const BOOL done = SetForegroundWindow(window);
    std::printf("{\"activated\":%s}\n", done ? "true" : "false");
    return 0;
  }
  if (command == L"end-session") {
    // As Windows does at sign-out: asks, then ends the session.
    HWND window = wait_for(find_main_window, timeout);
    if (!window) return 1;
    DWORD_PTR allowed = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &allowed)) {
      return 1;
    }
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, nullptr);
    std::printf("{\"allowed\":%s}\n", allowed ? "true" : "false");
    return 0;
  }
  if (command == L"close") {
    HWND window = wait_for(find_main_window, timeout);
    return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  return 2;
}
