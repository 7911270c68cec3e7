#include "config/unused_settings.hpp"

#include <variant>

namespace nolva::config {

std::vector<std::string> changed_unused_settings(const ApplicationSettings& settings) {
  std::vector<std::string> changed;
  const auto check = [&changed](bool is_default, const std::string& name) {
    if (!is_default) changed.push_back(name);
  };
  const WindowSettings defaults;
  for (const auto& window : settings.windows) {
    const std::string prefix = "window \"" + window.label + "\" ";
    check(window.fullscreen == defaults.fullscreen, prefix + "fullscreen");
    check(window.maximized == defaults.maximized, prefix + "maximized");
    check(window.focusable == defaults.focusable, prefix + "focusable");
    check(window.transparent == defaults.transparent, prefix + "transparent");
    check(window.shadow == defaults.shadow, prefix + "shadow");
    check(window.always_on_bottom == defaults.always_on_bottom, prefix + "always on bottom");
    check(window.content_protected == defaults.content_protected, prefix + "content protected");
    check(!window.parent, prefix + "parent");
    check(!window.window_class_name, prefix + "window class name");
    check(!window.window_effects, prefix + "window effects");
    check(!window.keep_inside_monitor, prefix + "keep inside monitor");
    check(window.scripts_disabled == defaults.scripts_disabled, prefix + "scripts disabled");
    check(window.browser_extensions_enabled == defaults.browser_extensions_enabled, prefix + "browser extensions");
    check(!window.background_throttling, prefix + "background throttling");
    check(window.scroll_bar_style == defaults.scroll_bar_style, prefix + "scroll bar style");
  }
  check(!settings.global_bridge_object, "global bridge object");
  check(!settings.security.bridge_isolation, "bridge isolation");
  check(!settings.security.content_security_policy, "content security policy");
  check(!settings.security.extra_response_headers, "extra response headers");
  // The asset table is made from this folder when the program is built, whatever the record says.
  const auto* folder = std::get_if<FrontEndFolder>(&settings.build.front_end_source);
  check(folder && folder->path == kFrontEndFolder, "front-end source");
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
