#pragma once

// How module keys, permission identifiers and command strings are spelled. Everything the catalogue holds is
// produced from its data table through these functions, so the spelling rules live in one place.

#include <string>
#include <string_view>

namespace nolva::permissions {

// The umbrella module: no commands of its own, its default set gathers the other modules' default sets.
inline constexpr std::string_view kUmbrellaModuleKey = "core";
// Every command module's key is this prefix followed by the module name: "core:window".
inline constexpr std::string_view kModuleKeyPrefix = "core:";
inline constexpr std::string_view kDefaultSetIdentifier = "default";
inline constexpr std::string_view kAllowPrefix = "allow-";
inline constexpr std::string_view kDenyPrefix = "deny-";

// "set_title" -> "set-title".
std::string hyphen_form(std::string_view command_name);
// "set_title" -> "allow-set-title".
std::string allow_identifier(std::string_view command_name);
// "set_title" -> "deny-set-title".
std::string deny_identifier(std::string_view command_name);
// ("core:window", "default") -> "core:window:default".
std::string qualified_identifier(std::string_view module_key, std::string_view identifier);
// "core:window" -> "window"; the umbrella key, which names no module, gives "".
std::string_view module_name(std::string_view module_key) noexcept;

}  // namespace nolva::permissions
