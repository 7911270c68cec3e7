#pragma once

// The fixed vocabulary of grants: every command module the host offers a page, one allow and one deny permission
// per command, and each module's default permission set. Built once at start-up and handed to the
// CommandAuthority, which keeps it; the check itself decides from the grant tables alone.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nolva::permissions {

struct Permission {
  std::string identifier;                  // "allow-set-title" or "deny-set-title"
  std::optional<std::string> description;  // absent throughout this catalogue
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;

  friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
  std::string identifier;   // "default"
  std::string description;  // empty, never absent
  // Bare identifiers of the module's own permissions, or qualified identifiers ("core:window:default") of sets in
  // other modules; in the order the set lists them.
  std::vector<std::string> members;

  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct ModuleManifest {
  std::optional<PermissionSet> default_set;
  // Ordered by identifier bytes.
  std::map<std::string, Permission, std::less<>> permissions;

  friend bool operator==(const ModuleManifest&, const ModuleManifest&) = default;
};

struct PermissionCatalogue {
  // Module key -> manifest, ordered by key bytes: "core", "core:app", ..., "core:window".
  std::map<std::string, ModuleManifest, std::less<>> modules;

  friend bool operator==(const PermissionCatalogue&, const PermissionCatalogue&) = default;
};

// The complete catalogue. Takes nothing and cannot fail short of running out of memory.
PermissionCatalogue build_permission_catalogue();

}  // namespace nolva::permissions
