#include "config/settings_in_use.hpp"

namespace nolva::config {
namespace {

void reset_in_use(WindowSettings& window) {
  const WindowSettings defaults;
  // The shell's window request and the start-up sequence.
  window.label = defaults.label;
  window.create_at_startup = defaults.create_at_startup;
  window.title = defaults.title;
  window.width = defaults.width;
  window.height = defaults.height;
  window.min_width = defaults.min_width;
  window.min_height = defaults.min_height;
  window.max_width = defaults.max_width;
  window.max_height = defaults.max_height;
  window.x = defaults.x;
  window.y = defaults.y;
  window.center = defaults.center;
  window.resizable = defaults.resizable;
  window.maximizable = defaults.maximizable;
  window.minimizable = defaults.minimizable;
  window.closable = defaults.closable;
  window.visible = defaults.visible;
  window.focus = defaults.focus;
  window.decorations = defaults.decorations;
  window.always_on_top = defaults.always_on_top;
  window.skip_taskbar = defaults.skip_taskbar;
  window.theme = defaults.theme;
  // The web view's settings (WebViewSpec) and the page scripts.
  window.start_address = defaults.start_address;
  window.background_color = defaults.background_color;
  window.user_agent = defaults.user_agent;
  window.file_drop_handled_by_host = defaults.file_drop_handled_by_host;
  window.additional_browser_arguments = defaults.additional_browser_arguments;
  window.private_browsing = defaults.private_browsing;
  window.proxy_address = defaults.proxy_address;
  window.zoom_hotkeys_enabled = defaults.zoom_hotkeys_enabled;
  window.secure_local_scheme = defaults.secure_local_scheme;
  window.devtools = defaults.devtools;
  window.data_directory = defaults.data_directory;
  window.general_autofill = defaults.general_autofill;
}

}  // namespace

ApplicationSettings without_settings_in_use(ApplicationSettings settings) {
  const ApplicationSettings defaults;
  // Dialog titles, the data folder's name, the page scripts' prototype freeze; the version is the build option
  // the package identity is made from.
  settings.product_name = defaults.product_name;
  settings.version = defaults.version;
  settings.identifier = defaults.identifier;
  settings.security.freeze_prototype = defaults.security.freeze_prototype;
  for (auto& window : settings.windows) reset_in_use(window);
  return settings;
}

}  // namespace nolva::config
