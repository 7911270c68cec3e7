#pragma once

// The settings this build keeps in the record but does not act on. Each must hold its default, so that the
// record stays the one source of what the program does: a changed value would change nothing, silently.

#include <string>
#include <vector>

#include "config/application_settings.hpp"
#include "platform/base/expected.hpp"

namespace nolva::config {

// The names of the settings not acted on that differ from their defaults, in the record's order.
[[nodiscard]] std::vector<std::string> changed_unused_settings(const ApplicationSettings& settings);

// Refuses a record in which any of them differs, naming each.
[[nodiscard]] Expected<void> refuse_unused_settings(const ApplicationSettings& settings);

}  // namespace nolva::config
