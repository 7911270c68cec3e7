#pragma once

// IP address hosts: IPv4 in every legacy form browsers accept (decimal, octal, hex, fewer than four parts) and
// IPv6 with compression and an embedded IPv4 tail. Parsers return the host's serialisation.

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::url {

// True when the last dot-separated label (ignoring one trailing dot) is a number, which makes the whole host an
// IPv4 address or invalid.
bool ends_in_a_number(std::string_view host) noexcept;

// "0x7f.1" -> "127.0.0.1".
Expected<std::string> parse_ipv4(std::string_view host);

// The text between the brackets; returns "[...]" in canonical form.
Expected<std::string> parse_ipv6(std::string_view text);

}  // namespace nolva::url
