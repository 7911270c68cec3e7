#pragma once

#include <string>
#include <string_view>

#include "platform/chromium/devtools_connection.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

// The portable request's head from a paused request's "request" object: method, address and headers in the
// order received, so a scheme can screen a request before its body is looked at. The body travels apart (see
// MessageExtracts).
[[nodiscard]] shell::WebRequest web_request_head_from(const Json& request);

// Fetch.fulfillRequest parameters: status, headers in order, body.
[[nodiscard]] Json fulfil_parameters(std::string_view request_id, const shell::WebResponse& response);

}  // namespace nolva::chromium
