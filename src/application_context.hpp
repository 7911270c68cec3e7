#pragma once

// Everything start-up builds from the program's constants and hands to the window shell. Built in one piece on
// the context worker thread, then only read, by reference, from any thread.

#include "assets/asset_table.hpp"
#include "config/application_settings.hpp"
#include "config/icon_image.hpp"
#include "config/package_identity.hpp"
#include "permissions/command_authority.hpp"
#include "permissions/permission_catalogue.hpp"

namespace nolva::startup {

struct ApplicationContext {
  // In the order of construction.
  const config::ApplicationSettings settings;
  const assets::AssetTable asset_table;
  const config::PackageIdentity package_identity;
  // The authority keeps the permission catalogue it was resolved from.
  const permissions::CommandAuthority command_authority;
  const config::IconImage& default_window_icon;

  [[nodiscard]] const permissions::PermissionCatalogue& permission_catalogue() const noexcept {
    return command_authority.catalogue();
  }
};

}  // namespace nolva::startup
