#pragma once

#include <string>
#include <string_view>

#include "platform/chromium/devtools_connection.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

// The new-window policy, added to every document the web view loads: a sandbox with every allowance a page
// can use except popups, so window.open returns null and links with a new-window target do nothing.
inline constexpr std::string_view kNoNewWindowsPolicy =
    "sandbox allow-downloads allow-forms allow-modals allow-orientation-lock allow-pointer-lock "
    "allow-presentation allow-same-origin allow-scripts allow-storage-access-by-user-activation "
    "allow-top-navigation allow-top-navigation-by-user-activation allow-top-navigation-to-custom-protocols";

// The portable request's head from a paused request's "request" object: method, address and headers in the
// order received, so a scheme can screen a request before its body is looked at. The body travels apart (see
// MessageExtracts).
[[nodiscard]] shell::WebRequest web_request_head_from(const Json& request);

// Fetch.fulfillRequest parameters; documents also get the new-window policy.
[[nodiscard]] Json fulfil_parameters(std::string_view request_id, const shell::WebResponse& response, bool document);

// Fetch.fulfillRequest parameters that deliver a network document again with the new-window policy: its status,
// its headers, and the body from Fetch.getResponseBody. That body is already decoded, so the headers describing
// the encoding and length on the wire are left out.
[[nodiscard]] Json network_document_parameters(std::string_view request_id, int status, const Json& response_headers,
                                               const Json& body_reply);

}  // namespace nolva::chromium
