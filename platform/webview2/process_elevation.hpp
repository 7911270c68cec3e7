#pragma once

// Whether this process runs with an elevated token: the loader's overrides depend on it.

#include "platform/webview2/runtime_locator.hpp"

namespace nolva::webview2 {

// Elevated when the token says so. A token that cannot be read counts as elevated: the stricter rule then holds.
[[nodiscard]] ProcessElevation current_process_elevation() noexcept;

}  // namespace nolva::webview2
