// The whole catalogue against a transcription of its published description: every module, every command name
// in the order listed, every default set in the order listed. Permissions and sets are spelled out here by hand,
// independently of the identifier helpers the catalogue is built with.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "permissions/permission_catalogue.hpp"

namespace nolva::permissions {
namespace {

// Commands are written with underscores and default set members as finished identifiers with
// hyphens. The views point into string literals, which live as long as the program, so copying a
// row is harmless to them.
struct ModuleTranscript {
  std::string_view key;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_set;
};

// Built on the first call and shared by both tests. The modules must stand in key order, because
// one test compares their sequence with the catalogue's. The order inside a default set counts as
// well, while the order of commands does not affect the result, since they end up in a keyed
// container.
const std::vector<ModuleTranscript>& transcript() {
  static const std::vector<ModuleTranscript> modules = {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
        "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier",
        "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "shell_version", "supports_multiple_windows", "version"},
       {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
        "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
        "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
        "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
  };
  return modules;
}

// Works on an owned copy, as a string_view gives no write access to its characters:
// set_as_app_menu becomes set-as-app-menu, and a name without underscores, such as emit, comes
// back as it is.
std::string hyphenated(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// The manifest the description implies for one module: an allow and a deny permission per command, each naming
// that command alone, and the default set with an empty description.
ModuleManifest expected_manifest(const ModuleTranscript& module) {
  ModuleManifest manifest;
  // Each command adds two entries, so the 4 commands of core:event give 8 permissions, and core,
  // without commands, keeps an empty map. A command listed twice would add nothing the second
  // time, because emplace leaves an existing key alone; the total at the end of the last test is
  // what notices it.
  for (std::string_view command : module.commands) {
    const std::string allow = "allow-" + hyphenated(command);
    const std::string deny = "deny-" + hyphenated(command);
    // The empty optional means no description at all, unlike the set below, whose description is
    // present as empty text. The command keeps its underscores in the list; the identifier alone
    // is hyphenated.
    manifest.permissions.emplace(allow, Permission{allow, std::nullopt, {std::string(command)}, {}});
    // Same shape with the two lists swapped: the third field stays empty and the fourth holds the
    // command.
    manifest.permissions.emplace(deny, Permission{deny, std::nullopt, {}, {std::string(command)}});
  }
  // The inner braces take a pair of iterators, so the vector is built from the range, turning each
  // view into a std::string and keeping the listed order.
  manifest.default_set = PermissionSet{"default", "", {module.default_set.begin(), module.default_set.end()}};
  return manifest;
}

// Compares the two key sequences as a whole. This is the check that catches a module present in
// the catalogue but absent from the transcript, because the other test walks the transcript and
// would not visit it.
TEST(PermissionCatalogueTranscript, ModulesInKeyOrder) {
  const PermissionCatalogue built = build_permission_catalogue();
  std::vector<std::string> built_keys;
  for (const auto& [key, manifest] : built.modules) built_keys.push_back(key);
  std::vector<std::string> listed_keys;
  // emplace_back builds the std::string explicitly; push_back would not compile, as a string_view
  // does not convert to a string implicitly.
  for (const auto& module : transcript()) listed_keys.emplace_back(module.key);
  EXPECT_EQ(built_keys, listed_keys);
}

// Builds the expected manifest of each listed module and compares it with the real one, first in
// small steps that name the differing entry and then as a whole. The small steps are there for
// readable failures; the final equality decides.
TEST(PermissionCatalogueTranscript, EveryModuleMatchesItsDescriptionInFull) {
  // Kept in a named local because the iterators found in the loop point into it.
  const PermissionCatalogue built = build_permission_catalogue();
  std::size_t commands = 0;
  for (const ModuleTranscript& module : transcript()) {
    SCOPED_TRACE(std::string(module.key));
    // Counts the transcript's own entries, not the catalogue's, so the sum checks the hand-written
    // list.
    commands += module.commands.size();
    const auto found = built.modules.find(module.key);
    // Fatal, because the iterator is dereferenced from here on. A missing module therefore ends
    // the test, and the modules after it are not compared.
    ASSERT_NE(found, built.modules.end());
    const ModuleManifest expected = expected_manifest(module);
    // Needed before the arrow access on the next line, which is undefined for an empty optional.
    ASSERT_TRUE(found->second.default_set.has_value());
    // Compared on its own so that a failure prints the two member lists, where a wrong order is
    // easy to spot.
    EXPECT_EQ(found->second.default_set->members, expected.default_set->members);
    for (const auto& [identifier, permission] : expected.permissions) {
      const auto it = found->second.permissions.find(identifier);
      if (it == found->second.permissions.end()) {
        // Not fatal, so one run reports each missing identifier instead of stopping at the first.
        // The branch also keeps the end iterator from being dereferenced.
        ADD_FAILURE() << "missing " << identifier;
      } else {
        EXPECT_EQ(it->second, permission) << identifier;
      }
    }
    // The opposite direction: the loop above starts from the expected entries and cannot see a
    // permission the catalogue has in excess.
    for (const auto& [identifier, permission] : found->second.permissions) {
      EXPECT_TRUE(expected.permissions.contains(identifier)) << "not in the description: " << identifier;
    }
    // Everything else, descriptions included, in one comparison.
    EXPECT_EQ(found->second, expected);
  }
  // The listed commands add up as 0 + 15 + 4 + 5 + 22 + 8 + 1 + 12 + 18 + 78 = 163. The fixed
  // number catches what the comparison cannot: a command missing from both sides gives 162, and
  // one typed twice gives 164 although its duplicate vanishes in the expected manifest. Adding a
  // command to the catalogue means updating the transcript and this number together.
  EXPECT_EQ(commands, 163u) << "the transcription itself is incomplete";
}

}  // namespace
}  // namespace nolva::permissions
