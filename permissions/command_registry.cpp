/*
 * Looks a command up in the application's set or in its module's set, depending on the prefix, and
 * words the error when it is absent.
 */
#include "permissions/command_registry.hpp"

#include "permissions/command_string.hpp"

namespace nolva::permissions {

std::optional<std::string> not_found_text(const CommandRegistry& registry, std::string_view command) {
  if (!command.starts_with(kModuleCommandPrefix)) {
    if (registry.application_commands.contains(command)) return std::nullopt;
    return "Command " + std::string(command) + " not found";
  }
  const ModuleCommand parts = split_module_command(command);
  const auto module = registry.modules.find(parts.module);
  // The module is tested first, so an unknown module hides an unknown command. With "window"
  // registered, "plugin:window|zap" gives "Command zap not found".
  if (module == registry.modules.end()) return "plugin " + std::string(parts.module) + " not found";
  if (!module->second.contains(parts.command)) return "Command " + std::string(parts.command) + " not found";
  return std::nullopt;
}

}  // namespace nolva::permissions
