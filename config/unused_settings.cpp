#include "config/unused_settings.hpp"

#include <variant>

#include "config/settings_in_use.hpp"

namespace nolva::config {

std::vector<std::string> changed_unused_settings(const ApplicationSettings& settings) {
  std::vector<std::string> changed;
  const auto check = [&changed](bool is_default, const std::string& name) {
    if (!is_default) changed.push_back(name);
  };
  // Whatever differs from a default record once the settings in use are reset is refused; the names below say
  // which field it was, and a field without a name here is still refused, by its window or as record-wide.
  const ApplicationSettings remainder = without_settings_in_use(settings);
  const WindowSettings defaults;
  for (std::size_t i = 0; i < remainder.windows.size(); ++i) {
    const WindowSettings& window = remainder.windows[i];
    const std::string prefix = "window \"" + settings.windows[i].label + "\" ";
    const auto named = changed.size();
    check(window.fullscreen == defaults.fullscreen, prefix + "fullscreen");
    check(window.maximized == defaults.maximized, prefix + "maximized");
    check(window.focusable == defaults.focusable, prefix + "focusable");
    check(window.transparent == defaults.transparent, prefix + "transparent");
    check(window.shadow == defaults.shadow, prefix + "shadow");
    check(window.always_on_bottom == defaults.always_on_bottom, prefix + "always on bottom");
    check(window.content_protected == defaults.content_protected, prefix + "content protected");
    check(window.visible_on_all_workspaces == defaults.visible_on_all_workspaces, prefix + "visible on all workspaces");
    check(!window.parent, prefix + "parent");
    check(!window.window_class_name, prefix + "window class name");
    check(!window.window_effects, prefix + "window effects");
    check(!window.keep_inside_monitor, prefix + "keep inside monitor");
    check(window.scripts_disabled == defaults.scripts_disabled, prefix + "scripts disabled");
    check(window.browser_extensions_enabled == defaults.browser_extensions_enabled, prefix + "browser extensions");
    check(!window.background_throttling, prefix + "background throttling");
    check(window.scroll_bar_style == defaults.scroll_bar_style, prefix + "scroll bar style");
    check(window.other_platforms == defaults.other_platforms, prefix + "other platforms' settings");
    if (changed.size() == named) check(window == defaults, prefix + "setting this build does not read");
  }
  const ApplicationSettings record_defaults;
  const auto named = changed.size();
  check(!remainder.executable_name, "executable name");
  check(!remainder.notification_area_icon, "notification-area icon");
  check(!remainder.global_bridge_object, "global bridge object");
  check(!remainder.macos_private_interfaces, "macOS private interfaces");
  check(!remainder.gtk_application_id, "GTK application identifier");
  check(!remainder.security.bridge_isolation, "bridge isolation");
  check(!remainder.security.content_security_policy, "content security policy");
  check(!remainder.security.development_content_security_policy, "development content security policy");
  check(!remainder.security.extra_response_headers, "extra response headers");
  check(remainder.security.capabilities.empty(), "capabilities");
  check(remainder.security.local_file_access == record_defaults.security.local_file_access, "local file access");
  // The asset table is made from this folder when the program is built, whatever the record says.
  check(remainder.build.front_end_source == record_defaults.build.front_end_source, "front-end source");
  check(!remainder.build.development_server, "development server");
  check(!remainder.build.before_development_command && !remainder.build.before_build_command &&
            !remainder.build.before_packaging_command,
        "build commands");
  check(!remainder.build.extra_features, "extra features");
  check(remainder.build.prune_unused_commands == record_defaults.build.prune_unused_commands,
        "pruning of unused commands");
  check(!remainder.build.extra_watched_folders, "extra watched folders");
  check(remainder.packaging == record_defaults.packaging, "packaging");
  check(remainder.plugins.empty(), "plug-ins");
  if (changed.size() == named) {
    ApplicationSettings record = remainder;
    record.windows.clear();  // each was compared above
    check(record == record_defaults, "record-wide setting this build does not read");
  }
  return changed;
}

Expected<void> refuse_unused_settings(const ApplicationSettings& settings) {
  const auto changed = changed_unused_settings(settings);
  if (changed.empty()) return {};
  std::string names;
  for (const auto& name : changed) names += (names.empty() ? "" : ", ") + name;
  return fail("settings this build does not act on must keep their defaults: " + names);
}

}  // namespace nolva::config
