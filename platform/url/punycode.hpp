#pragma once

// Punycode (RFC 3492): the ASCII form of a non-ASCII domain label, without the "xn--" prefix.

#include <optional>
#include <string>
#include <string_view>

namespace nolva::url {

// nullopt on overflow (labels far longer than any host).
std::optional<std::string> punycode_encode(std::u32string_view label);

// nullopt when text is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view text);

}  // namespace nolva::url
