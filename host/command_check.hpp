#pragma once

#include "host/page_bridge.hpp"
#include "permissions/command_authority.hpp"

namespace nolva::host {

// The bridge's permission check backed by the application's authority, which must outlive the bridge.
[[nodiscard]] CommandCheck check_with(const permissions::CommandAuthority& authority);

}  // namespace nolva::host
