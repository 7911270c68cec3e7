#pragma once

// The canonical form of the fixed text in each component of a URL pattern, so that a pattern compares with
// addresses as the URL parser serialises them: lower-case schemes, percent-encoded user info, paths and queries,
// hosts in their ASCII form, ports without a default.

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::permissions::url_pattern {

Expected<std::string> canonicalize_protocol(std::string_view value);
Expected<std::string> canonicalize_username(std::string_view value);
Expected<std::string> canonicalize_password(std::string_view value);
Expected<std::string> canonicalize_hostname(std::string_view value);
Expected<std::string> canonicalize_ipv6_hostname(std::string_view value);
// protocol, when not empty, drops its default port: ("443", "https") gives "".
Expected<std::string> canonicalize_port(std::string_view value, std::string_view protocol = {});
Expected<std::string> canonicalize_pathname(std::string_view value);
Expected<std::string> canonicalize_opaque_pathname(std::string_view value);
Expected<std::string> canonicalize_search(std::string_view value);
Expected<std::string> canonicalize_hash(std::string_view value);

}  // namespace nolva::permissions::url_pattern
