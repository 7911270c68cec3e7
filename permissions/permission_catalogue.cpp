/*
 * Expands the rows of the catalogue table into module manifests and gathers them in one map by
 * module key. A row holds its command names and its default set's members as white-space separated
 * lists, so building a manifest means splitting both strings.
 */
#include "permissions/permission_catalogue.hpp"

#include <string_view>

#include "permissions/catalogue_table.hpp"
#include "permissions/permission_identifiers.hpp"

namespace nolva::permissions {
namespace {

// Calls each(word) for every white-space separated word of text.
template <class Each>
void for_each_word(std::string_view text, Each&& each) {
  constexpr std::string_view kSpace = " \t\r\n";
  std::size_t pos = text.find_first_not_of(kSpace);
  while (pos != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kSpace, pos);
    each(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    // After the last word end is npos, and a search from there finds nothing, which ends the loop.
    pos = text.find_first_not_of(kSpace, end);
  }
}

ModuleManifest build_manifest(const CatalogueRow& row) {
  ModuleManifest manifest;
  for_each_word(row.commands, [&](std::string_view command) {
    // The identifier is hyphenated but the command list keeps the name as the table spells it:
    // "set_title" gives "allow-set-title" allowing "set_title".
    Permission allow{allow_identifier(command), std::nullopt, {std::string(command)}, {}};
    Permission deny{deny_identifier(command), std::nullopt, {}, {std::string(command)}};
    // The keys are copied first because the permission that holds the identifier is moved in the
    // same emplace call.
    std::string allow_key = allow.identifier;
    std::string deny_key = deny.identifier;
    manifest.permissions.emplace(std::move(allow_key), std::move(allow));
    manifest.permissions.emplace(std::move(deny_key), std::move(deny));
  });
  PermissionSet set{std::string(kDefaultSetIdentifier), std::string(), {}};
  for_each_word(row.default_set_members, [&](std::string_view member) { set.members.emplace_back(member); });
  manifest.default_set = std::move(set);
  return manifest;
}

}  // namespace

PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  for (const CatalogueRow& row : kCatalogueTable) {
    // emplace keeps the first entry, so a second row with the same module key would be dropped
    // silently.
    catalogue.modules.emplace(std::string(row.module_key), build_manifest(row));
  }
  return catalogue;
}

}  // namespace nolva::permissions
