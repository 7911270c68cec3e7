#pragma once

// The answers of the bridge's request scheme. Every one allows any origin to read it and exposes
// Host-Response, because the page that asked is on another origin than the scheme.

#include <string_view>

#include "host/invoke_message.hpp"
#include "platform/shell/web_request.hpp"

namespace nolva::host {

// The answer to a CORS preflight: 200, empty, any request header allowed.
[[nodiscard]] shell::WebResponse preflight_answer();

// A failure before a request reached the permission check: the status and the text as text/plain.
[[nodiscard]] shell::WebResponse text_answer(int status, std::string_view text);

// The outcome of a request: always 200, Host-Response "ok" or "error", JSON or raw bytes.
[[nodiscard]] shell::WebResponse invoke_answer(InvokeResponse response);

}  // namespace nolva::host
