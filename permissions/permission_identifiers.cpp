/*
 * Converts between the spellings of commands, permission identifiers and module keys by plain text
 * operations, without checking that the names exist.
 */
#include "permissions/permission_identifiers.hpp"

#include <algorithm>

namespace nolva::permissions {

std::string hyphen_form(std::string_view command_name) {
  std::string out(command_name);
  // Replaces every underscore, so distinct names such as "a_b" and "a-b" would share one
  // identifier.
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string allow_identifier(std::string_view command_name) {
  return std::string(kAllowPrefix) + hyphen_form(command_name);
}

std::string deny_identifier(std::string_view command_name) {
  return std::string(kDenyPrefix) + hyphen_form(command_name);
}

std::string qualified_identifier(std::string_view module_key, std::string_view identifier) {
  std::string out;
  out.reserve(module_key.size() + 1 + identifier.size());
  out.append(module_key).append(1, ':').append(identifier);
  return out;
}

// The result is a view into module_key and must not outlive the text behind it.
std::string_view module_name(std::string_view module_key) noexcept {
  if (module_key.starts_with(kModuleKeyPrefix)) return module_key.substr(kModuleKeyPrefix.size());
  return {};
}

}  // namespace nolva::permissions
