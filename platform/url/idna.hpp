#pragma once

// Domain to ASCII for hosts of special schemes. ASCII domains are lower-cased. Non-ASCII domains are mapped,
// validated and Punycode-encoded for the code points whose IDNA treatment we carry (the scripts and symbols in
// idna_table.inc, where no case folding, width mapping or normalisation applies); any other code point would need
// the full IDNA mapping table, and the host is refused with kNeedsMappingTable rather than guessed at.

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::url {

inline constexpr std::string_view kNeedsMappingTable = "host needs the IDNA mapping table";

// domain: percent-decoded, valid UTF-8.
Expected<std::string> domain_to_ascii(std::string domain);

}  // namespace nolva::url
