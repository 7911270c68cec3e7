/*
 * Checks the built permission catalogue from several sides: its module keys, the number of
 * commands and permissions per module, the way identifiers derive from command names, and the
 * content and order of the default sets. The tests read one shared constant catalogue, so their
 * order does not matter. Literal tables pin known values, while loops over the manifests check the
 * rules that tie an identifier to its command and its allow or deny list.
 */
#include "permissions/permission_catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "permissions/command_string.hpp"
#include "permissions/permission_identifiers.hpp"

namespace nolva::permissions {
namespace {

// Built on the first call and kept until the program ends, so references and iterators taken from
// it stay valid across statements and tests.
const PermissionCatalogue& catalogue() {
  static const PermissionCatalogue built = build_permission_catalogue();
  return built;
}

// Keeps the order in which the modules are iterated, which is what the key order test compares;
// sorting here would hide a wrong order.
std::vector<std::string> keys() {
  std::vector<std::string> out;
  for (const auto& [key, manifest] : catalogue().modules) out.push_back(key);
  return out;
}

// The command of a permission, whichever list holds it.
std::string command_of(const Permission& p) {
  // With both lists empty, at(0) throws and the test fails, instead of reading past the end.
  return p.allowed_commands.empty() ? p.denied_commands.at(0) : p.allowed_commands.at(0);
}

TEST(PermissionCatalogue, HoldsTenModulesInKeyOrder) {
  EXPECT_EQ(keys(), (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                              "core:resources", "core:tray", "core:webview", "core:window"}));
}

// Counts commands and permissions separately, so a missing allow or deny half shows up even when
// the command itself is still there.
TEST(PermissionCatalogue, CountsPerModule) {
  struct Row {
    const char* key;
    std::size_t commands;
    std::size_t set_members;
    std::size_t commands_in_set;
  };
  // The columns are distinct commands, default set members, and distinct commands those members
  // reach inside the same module. For core they are 0, 9 and 0, because its members name other
  // modules' sets and match no permission of its own.
  const Row rows[] = {{"core", 0, 9, 0},           {"core:app", 15, 8, 8},    {"core:event", 4, 4, 4},
                      {"core:image", 5, 5, 5},     {"core:menu", 22, 22, 22}, {"core:path", 8, 8, 8},
                      {"core:resources", 1, 1, 1}, {"core:tray", 12, 12, 12}, {"core:webview", 18, 4, 4},
                      {"core:window", 78, 28, 28}};
  std::size_t all_commands = 0;
  std::size_t all_permissions = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const ModuleManifest& m = catalogue().modules.at(row.key);
    // A set, because the allow and deny permissions of one command must count once: core:event has
    // 8 permissions but 4 commands.
    std::set<std::string> commands;
    for (const auto& [id, p] : m.permissions) commands.insert(command_of(p));
    EXPECT_EQ(commands.size(), row.commands);
    EXPECT_EQ(m.permissions.size(), 2 * row.commands);
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->members.size(), row.set_members);
    std::set<std::string> covered;
    for (const std::string& member : m.default_set->members) {
      // A member that is not a permission of this module is skipped here and shows up as a lower
      // covered count, not as a lookup error.
      if (auto p = m.permissions.find(member); p != m.permissions.end()) covered.insert(command_of(p->second));
    }
    EXPECT_EQ(covered.size(), row.commands_in_set);
    all_commands += commands.size();
    all_permissions += m.permissions.size();
  }
  // The rows add up as 0 + 15 + 4 + 5 + 22 + 8 + 1 + 12 + 18 + 78 = 163, and two permissions per
  // command give 326. A command name used by two modules counts once in each.
  EXPECT_EQ(all_commands, 163u);
  EXPECT_EQ(all_permissions, 326u);
}

// The identifier rule written out here: the list's prefix, then the command with hyphens for underscores.
std::string expected_identifier(const std::string& prefix, std::string command) {
  // The parameter is a copy, so the caller's command keeps its underscores: start_dragging with
  // prefix allow- gives allow-start-dragging.
  for (char& c : command) {
    if (c == '_') c = '-';
  }
  return prefix + command;
}

// Literal pairs of identifier and command, so an error shared by the builder and the rule based
// tests cannot cancel out. A null entry means that list must be empty.
TEST(PermissionCatalogue, IdentifiersOfKnownCommands) {
  const struct {
    const char* module;
    const char* identifier;
    const char* allowed;
    const char* denied;
  } cases[] = {
      {"core:window", "allow-start-dragging", "start_dragging", nullptr},
      {"core:window", "deny-internal-toggle-maximize", nullptr, "internal_toggle_maximize"},
      {"core:app", "allow-default-window-icon", "default_window_icon", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto manifest = catalogue().modules.find(c.module);
    // Fatal, since the next line dereferences the iterator.
    ASSERT_NE(manifest, catalogue().modules.end());
    const auto permission = manifest->second.permissions.find(c.identifier);
    ASSERT_NE(permission, manifest->second.permissions.end());
    EXPECT_EQ(permission->second.allowed_commands,
              c.allowed ? std::vector<std::string>{c.allowed} : std::vector<std::string>{});
    EXPECT_EQ(permission->second.denied_commands,
              c.denied ? std::vector<std::string>{c.denied} : std::vector<std::string>{});
  }
  // Calls the two helpers directly, apart from the catalogue, with a name that has several
  // underscores to replace.
  EXPECT_EQ(allow_identifier("set_always_on_top"), "allow-set-always-on-top");
  EXPECT_EQ(deny_identifier("set_always_on_top"), "deny-set-always-on-top");
}

// Walks each permission and ties its map key, its identifier field and its single command
// together. The list that is filled has to agree with the prefix of the identifier.
TEST(PermissionCatalogue, EveryPermissionNamesOneCommandInOneList) {
  for (const auto& [key, manifest] : catalogue().modules) {
    for (const auto& [id, p] : manifest.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(p.identifier, id);
      EXPECT_FALSE(p.description.has_value());
      if (id.starts_with("allow-")) {
        // The size check is fatal because element 0 is read below.
        ASSERT_EQ(p.allowed_commands.size(), 1u);
        EXPECT_TRUE(p.denied_commands.empty());
        EXPECT_EQ(id, expected_identifier("allow-", p.allowed_commands[0]));
        // Pairing is looked up from the allow side; a lone deny permission would instead break the
        // count of two per command in CountsPerModule.
        EXPECT_TRUE(manifest.permissions.contains(expected_identifier("deny-", p.allowed_commands[0])));
      } else {
        ASSERT_TRUE(id.starts_with("deny-"));
        ASSERT_EQ(p.denied_commands.size(), 1u);
        EXPECT_TRUE(p.allowed_commands.empty());
        EXPECT_EQ(id, expected_identifier("deny-", p.denied_commands[0]));
      }
    }
  }
}

TEST(PermissionCatalogue, DefaultSetsNameOnlyAllowPermissionsOfTheirOwnModule) {
  for (const auto& [key, manifest] : catalogue().modules) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    // The members of core have the form core:path:default and would fail the allow- check; the
    // umbrella test covers them.
    if (key == "core") continue;
    std::set<std::string> seen;
    for (const std::string& member : manifest.default_set->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << member;
      EXPECT_TRUE(manifest.permissions.contains(member)) << member;
      // insert reports false for a name already seen, which exposes a repeated member that a plain
      // lookup would accept.
      EXPECT_TRUE(seen.insert(member).second) << "listed twice: " << member;
    }
  }
}

TEST(PermissionCatalogue, UmbrellaModuleGathersTheNineDefaultSetsInOrder) {
  const ModuleManifest& core = catalogue().modules.at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (const std::string& member : core.default_set->members) {
    // Cuts the 8 characters of :default off the end, so core:path:default becomes core:path.
    // Joining key and set name again must give the same member, and the key must lead to a module
    // with a default set.
    const std::string key = member.substr(0, member.size() - std::string(":default").size());
    EXPECT_EQ(qualified_identifier(key, "default"), member);
    EXPECT_TRUE(catalogue().modules.at(key).default_set.has_value());
  }
}

// Vectors compare element by element, so a reordered set fails here even with the same members.
// For the 28 members of core:window just the two ends are pinned.
TEST(PermissionCatalogue, DefaultSetMembersKeepTheirListedOrder) {
  EXPECT_EQ(catalogue().modules.at("core:app").default_set->members,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(catalogue().modules.at("core:webview").default_set->members,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
  const auto& window = catalogue().modules.at("core:window").default_set->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

TEST(PermissionCatalogue, TellingEntries) {
  const auto& window = catalogue().modules.at("core:window");
  EXPECT_EQ(window.permissions.at("allow-set-title"), (Permission{"allow-set-title", std::nullopt, {"set_title"}, {}}));
  EXPECT_EQ(window.permissions.at("deny-set-title"), (Permission{"deny-set-title", std::nullopt, {}, {"set_title"}}));
  const auto& members = window.default_set->members;
  // set_title can be allowed or denied explicitly but is not granted by default; a set filled from
  // every allow permission would fail here.
  EXPECT_EQ(std::count(members.begin(), members.end(), "allow-set-title"), 0);

  const auto& resources = catalogue().modules.at("core:resources");
  EXPECT_EQ(*resources.default_set, (PermissionSet{"default", "", {"allow-close"}}));
  EXPECT_EQ(resources.permissions.size(), 2u);
  EXPECT_TRUE(resources.permissions.contains("allow-close"));
  EXPECT_TRUE(resources.permissions.contains("deny-close"));
}

// Several modules use the same bare command name, so a command is identified by module and name
// together. The test finds the holders of each name and checks that their full command strings
// differ.
TEST(PermissionCatalogue, SharedCommandNamesStayDistinctByModule) {
  struct Row {
    const char* command;
    std::vector<const char*> modules;
  };
  const Row rows[] = {{"close", {"core:resources", "core:window"}},
                      {"is_enabled", {"core:menu", "core:window"}},
                      {"set_enabled", {"core:menu", "core:window"}},
                      {"new", {"core:image", "core:menu", "core:tray"}},
                      {"set_icon", {"core:menu", "core:tray", "core:window"}},
                      {"set_title", {"core:tray", "core:window"}}};
  for (const Row& row : rows) {
    // Filled in the catalogue's iteration order, so the modules in a row have to be listed in key
    // order, as in core:image, core:menu, core:tray for new.
    std::vector<std::string> holders;
    std::set<std::string> command_strings;
    for (const auto& [key, manifest] : catalogue().modules) {
      if (manifest.permissions.contains(allow_identifier(row.command))) {
        holders.push_back(key);
        command_strings.insert(module_command_string(module_name(key), row.command));
      }
    }
    // The row's C strings are turned into std::string first, so the comparison goes by content and
    // not by pointer.
    EXPECT_EQ(holders, std::vector<std::string>(row.modules.begin(), row.modules.end())) << row.command;
    // Two modules that gave the same command string would collapse in the set and make it smaller
    // than the row.
    EXPECT_EQ(command_strings.size(), row.modules.size()) << row.command;
  }
  EXPECT_EQ(module_command_string(module_name("core:window"), "internal_toggle_maximize"),
            "plugin:window|internal_toggle_maximize");
}

// Long names with many hyphens, where a shortened or clipped identifier would miss the lookup. The
// same module also has set_as_window_menu, so the s in windows matters.
TEST(PermissionCatalogue, LongestIdentifiersKeepEveryLetter) {
  const auto& menu = catalogue().modules.at("core:menu").permissions;
  EXPECT_EQ(menu.at("allow-set-as-windows-menu-for-nsapp").allowed_commands,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(menu.at("deny-set-as-windows-menu-for-nsapp").denied_commands,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_TRUE(menu.contains("allow-set-as-help-menu-for-nsapp"));
  EXPECT_TRUE(catalogue().modules.at("core:tray").permissions.contains("allow-set-show-menu-on-left-click"));
  EXPECT_TRUE(catalogue().modules.at("core:window").permissions.contains("deny-set-visible-on-all-workspaces"));
}

}  // namespace
}  // namespace nolva::permissions
