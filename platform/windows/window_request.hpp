#pragma once

#include <string_view>

#include "platform/windows/main_window.hpp"

namespace nolva::config {
struct WindowSettings;
}  // namespace nolva::config

namespace nolva::windows {

// The part of a window's settings the Win32 window acts on.
[[nodiscard]] WindowRequest window_request_from(const config::WindowSettings& settings);

// The download page the missing-runtime dialog links to (a build setting).
[[nodiscard]] std::string_view missing_runtime_download_url();

}  // namespace nolva::windows
