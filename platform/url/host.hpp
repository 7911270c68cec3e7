#pragma once

// Host parsing: bracketed IPv6, domains (with IDNA and the IPv4 forms) for special schemes, opaque hosts for the
// rest. The result is the host's serialisation.

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::url {

bool is_forbidden_host_code_point(char c) noexcept;
bool is_forbidden_domain_code_point(char c) noexcept;

// input is valid UTF-8; opaque is true for hosts of non-special schemes.
Expected<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace nolva::url
