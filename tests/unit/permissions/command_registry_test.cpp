/*
 * Feeds command strings from one table to not_found_text, some against an empty registry and some
 * against one that knows close in module window and the application command version, and compares
 * the optional message that comes back.
 */
#include "permissions/command_registry.hpp"

#include <gtest/gtest.h>

namespace nolva::permissions {
namespace {

TEST(CommandRegistry, NamesWhatIsMissingAndNothingForHandledCommands) {
  CommandRegistry filled;
  filled.modules["window"] = {"close"};
  filled.application_commands = {"version"};
  const CommandRegistry empty;
  const struct {
    // Held by reference, so both registries have to outlive the table.
    const CommandRegistry& registry;
    const char* command;
    // std::nullopt stands for a handled command. With filled, a second bar and its tail do not
    // matter, while plugin:window without a bar leaves an empty command name and so two spaces in
    // the message.
    std::optional<std::string> text;
  } cases[] = {
      {empty, "version", "Command version not found"},
      {empty, "plugin:window|start_dragging", "plugin window not found"},
      {empty, "plugin:", "plugin  not found"},
      {empty, "plugin:nope", "plugin nope not found"},
      {empty, "", "Command  not found"},
      {filled, "plugin:window|close", std::nullopt},
      {filled, "plugin:window|close|extra", std::nullopt},
      {filled, "plugin:window|hide", "Command hide not found"},
      {filled, "plugin:window", "Command  not found"},
      {filled, "plugin:tray|new", "plugin tray not found"},
      {filled, "version", std::nullopt},
      {filled, "name", "Command name not found"},
      {filled, "Plugin:window|close", "Command Plugin:window|close not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(not_found_text(c.registry, c.command), c.text) << c.command;
}

}  // namespace
}  // namespace nolva::permissions
