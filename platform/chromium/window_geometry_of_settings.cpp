/*
 * Copies label, title, width and height from the configured window into a WindowGeometry,
 * unchanged.
 */
#include "config/window_settings.hpp"
#include "platform/chromium/chromium_shell.hpp"

namespace nolva::chromium {

WindowGeometry window_geometry_of(const config::WindowSettings& settings) {
  return WindowGeometry{settings.label, settings.title, settings.width, settings.height};
}

}  // namespace nolva::chromium
