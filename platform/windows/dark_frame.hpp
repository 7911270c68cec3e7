#pragma once

#include <windows.h>

namespace nolva::windows {

// Asks the desktop window manager to draw the window's title bar and frame dark, whatever the system theme.
// Systems without the attribute keep their normal frame.
void use_dark_frame(HWND window) noexcept;

}  // namespace nolva::windows
