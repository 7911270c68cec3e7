#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/shell/web_request.hpp"

namespace nolva::chromium {

// Standard alphabet with padding, as the DevTools protocol carries binary data.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
// Appends the decoded bytes to out; false (out unchanged) for text that is not well-formed base64.
[[nodiscard]] bool base64_decode_append(std::string_view text, shell::Bytes& out);

}  // namespace nolva::chromium
