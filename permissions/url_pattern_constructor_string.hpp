#pragma once

// Splits a whole-address pattern such as "https://*.example.com/app/*" into its components, the way the address
// parser would split an address, while keeping groups, wildcards and escapes intact for each component.

#include <string_view>

#include "permissions/url_pattern_init.hpp"
#include "platform/base/expected.hpp"

namespace nolva::permissions::url_pattern {

Expected<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace nolva::permissions::url_pattern
