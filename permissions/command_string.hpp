#pragma once

// Command strings as a page sends them over the bridge: "plugin:" + module name + "|" + command name for a
// module command, the bare name for a command of the application itself.

#include <string>
#include <string_view>

namespace nolva::permissions {

// Exactly these seven bytes, case-sensitive, mark a module command.
inline constexpr std::string_view kModuleCommandPrefix = "plugin:";
// The bridge's own channel-data fetch; the only command string that never needs a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__HOST_CHANNEL__|fetch";

// ("window", "set_title") -> "plugin:window|set_title".
std::string module_command_string(std::string_view module_name, std::string_view command_name);

struct ModuleCommand {
  std::string_view module;   // up to the first '|'
  std::string_view command;  // after it, up to a second '|' if any; empty without a '|'
};

// Splits what follows "plugin:"; a string without that prefix gives two empty parts.
ModuleCommand split_module_command(std::string_view command_string) noexcept;

}  // namespace nolva::permissions
