#pragma once

// What every web view of a window starts from: its label, start address, data-folder identifier and the
// switches of its window settings. The page host adds its scripts, schemes and handlers to it.

#include <string>

#include "config/application_settings.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::startup {

// The address a window's web view loads first: an external address as parsed, or a local page resolved
// against the application address of local pages (http://local.localhost, https with the secure local scheme).
[[nodiscard]] std::string start_url_of(const config::WindowSettings& window);

[[nodiscard]] shell::WebViewSpec base_webview_spec(const config::ApplicationSettings& settings,
                                                   const config::WindowSettings& window);

}  // namespace nolva::startup
