/*
 * Binds each part of the context to the function that makes it; nothing is built until
 * build_context calls the steps.
 */
#include "icons/default_window_icon.hpp"
#include "src/context_builder.hpp"

namespace nolva::startup {

ContextSteps product_context_steps() {
  // Designated initialisers must follow the order of the fields in ContextSteps.
  return ContextSteps{
      .settings = [] { return config::build_application_settings(); },
      .asset_table = []() -> Expected<assets::AssetTable> { return assets::embedded_asset_table(); },
      .package_identity = [] { return config::build_package_identity(); },
      .permission_catalogue = []() -> Expected<permissions::PermissionCatalogue> {
        return permissions::build_permission_catalogue();
      },
      .command_authority = [](permissions::PermissionCatalogue catalogue) -> Expected<permissions::CommandAuthority> {
        // The catalogue is handed on because the context has no field for it and reads it back
        // through the authority.
        return permissions::make_command_authority(std::move(catalogue));
      },
      .default_window_icon = []() -> const config::IconImage& { return icons::default_window_icon(); },
  };
}

}  // namespace nolva::startup
