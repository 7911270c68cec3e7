/*
 * Turns one window's frame dark through a desktop window manager function looked up at run time,
 * so this code needs no import of it.
 */
#include "platform/windows/dark_frame.hpp"

#include "platform/windows/system_function.hpp"

namespace nolva::windows {
namespace {

using DwmSetWindowAttributeFn = HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD);
// DWMWA_USE_IMMERSIVE_DARK_MODE; Windows 10 builds before 20H1 knew it as 19.
constexpr DWORD kImmersiveDarkMode = 20;
constexpr DWORD kImmersiveDarkModeBefore20H1 = 19;

}  // namespace

void use_dark_frame(HWND window) noexcept {
  auto* set_attribute = find_system_function<DwmSetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (!set_attribute) return;
  const BOOL dark = TRUE;
  // A build that knows only 19 fails the call with 20, which triggers the second; that result is
  // dropped.
  if (FAILED(set_attribute(window, kImmersiveDarkMode, &dark, sizeof dark))) {
    set_attribute(window, kImmersiveDarkModeBefore20H1, &dark, sizeof dark);
  }
}

}  // namespace nolva::windows
