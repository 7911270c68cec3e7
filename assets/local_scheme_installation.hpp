#pragma once

// Puts the local page scheme into a web view as the product does: answered from the asset table, with the origin
// of the web view's start address.

#include <memory>

#include "assets/asset_table.hpp"
#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::assets {

// Appends the scheme to `view_spec.schemes`; the loop must outlive the web view. Fails, leaving it as it was, only
// when the start address does not parse.
Expected<void> install_local_scheme(shell::WebViewSpec& view_spec, shell::EventLoop& loop,
                                    std::shared_ptr<const AssetTable> assets);

}  // namespace nolva::assets
