/*
 * Translates the configured window settings into the plain request that the main window is created
 * from, and supplies the download address for the missing-runtime dialog.
 */
#include "platform/windows/window_request.hpp"

#include "config/build_options.hpp"
#include "config/window_settings.hpp"

namespace nolva::windows {

WindowRequest window_request_from(const config::WindowSettings& settings) {
  WindowRequest request;
  request.label = settings.label;
  request.title = settings.title;
  request.width = settings.width;
  request.height = settings.height;
  // An unset limit becomes 0, which the window's size handling takes as no limit.
  request.min_width = settings.min_width.value_or(0);
  request.min_height = settings.min_height.value_or(0);
  request.max_width = settings.max_width.value_or(0);
  request.max_height = settings.max_height.value_or(0);
  // Stays optional, since 0 is a real position; MainWindow::create uses it only when both x and y
  // are set.
  request.x = settings.x;
  request.y = settings.y;
  request.center = settings.center;
  request.decorations = settings.decorations;
  request.resizable = settings.resizable;
  request.maximizable = settings.maximizable;
  request.minimizable = settings.minimizable;
  request.closable = settings.closable;
  request.always_on_top = settings.always_on_top;
  request.skip_taskbar = settings.skip_taskbar;
  // Any other theme value leaves the flag off.
  request.dark_theme = settings.theme == config::Theme::dark;
  request.visible = settings.visible;
  request.focused = settings.focus;
  return request;
}

std::string_view missing_runtime_download_url() { return config::kBuildOptions.runtime_download_url; }

}  // namespace nolva::windows
