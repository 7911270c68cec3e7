#pragma once

// The one list of the settings this build acts on. A record with all of them put back to their defaults must
// equal a default record: whatever else differs is a setting that would change nothing, silently, and start-up
// refuses it (config/unused_settings.hpp). A new field is therefore refused until the code that reads it is
// written and the field is added here.

#include "config/application_settings.hpp"

namespace nolva::config {

// The record with every setting this build acts on at its default, and as many windows as it had.
[[nodiscard]] ApplicationSettings without_settings_in_use(ApplicationSettings settings);

}  // namespace nolva::config
