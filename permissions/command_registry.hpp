#pragma once

// The commands that something in the host would actually run, and the answer for a command that nothing runs.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nolva::permissions {

// Empty in the product: no module of the window shell is reachable, and the application registers no commands of
// its own.
struct CommandRegistry {
  // Module name ("window") -> command names it handles.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> modules;
  std::set<std::string, std::less<>> application_commands;
};

// The error text for a command string the registry does not handle: "plugin <module> not found" when the module is
// missing, "Command <name> not found" when the module or the application lacks the command. Nothing when the
// registry handles it.
[[nodiscard]] std::optional<std::string> not_found_text(const CommandRegistry& registry, std::string_view command);

}  // namespace nolva::permissions
