/*
 * Joins and splits the strings that name module commands.
 */
#include "permissions/command_string.hpp"

namespace nolva::permissions {

std::string module_command_string(std::string_view module_name, std::string_view command_name) {
  std::string out;
  out.reserve(kModuleCommandPrefix.size() + module_name.size() + 1 + command_name.size());
  out.append(kModuleCommandPrefix).append(module_name).append(1, '|').append(command_name);
  return out;
}

// "plugin:window|close|x" gives "window" and "close", and "plugin:window" gives "window" and an
// empty command. Both parts are views into command_string, so its characters must outlive the
// result.
ModuleCommand split_module_command(std::string_view command_string) noexcept {
  if (!command_string.starts_with(kModuleCommandPrefix)) return {};
  std::string_view rest = command_string.substr(kModuleCommandPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {rest, {}};
  std::string_view command = rest.substr(bar + 1);
  // Anything after a second '|' is not part of the command name.
  command = command.substr(0, command.find('|'));
  return {rest.substr(0, bar), command};
}

}  // namespace nolva::permissions
