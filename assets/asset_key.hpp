#pragma once

#include <string>
#include <string_view>

namespace nolva::assets {

// The asset key of a requested path, by Windows path rules: "/" and "\" both separate, empty and "." components
// are dropped, ".." is kept as it is, and the key starts with "/" and has no trailing "/" ("" gives "/").
// Drive letters and share names get no special meaning: "C:" is an ordinary component.
std::string normalize_asset_key(std::string_view path);

}  // namespace nolva::assets
