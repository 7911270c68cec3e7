#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::assets {

// The origin a web view's local answers allow, from the web view's start address:
//   data:          "null"
//   http, https:   scheme "://" host, plus ":" port when the address names a non-default port; "null" without host
//   anything else: the local scheme word ("https" when the secure local scheme is on, else "http"), "://", the
//                  scheme's name and ".localhost"
// Fails only when the start address does not parse.
Expected<std::string> webview_origin(std::string_view start_url, bool secure_local_scheme);

}  // namespace nolva::assets
