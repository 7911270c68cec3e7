#pragma once

// How custom schemes travel through a web view that has no schemes of its own for us: a page reaches scheme N at
// the web address "http://N.localhost/..." ("https" with the secure local scheme setting), the web view is asked
// to pass every request under the web prefix "http://N." to us, and the handler sees the address with that prefix
// turned into "N://".

#include <string>
#include <string_view>

namespace nolva::shell {

// "http://N." or "https://N.".
[[nodiscard]] std::string web_prefix(std::string_view scheme, bool secure);

// The web view's request filter for the scheme: the web prefix followed by "*".
[[nodiscard]] std::string request_filter(std::string_view scheme, bool secure);

// Whether the address belongs to the scheme (its web prefix, compared without regard to ASCII case, as the
// web view's own matching is).
[[nodiscard]] bool belongs_to_scheme(std::string_view address, std::string_view scheme, bool secure);

// Every occurrence of the web prefix in the address becomes "N://".
[[nodiscard]] std::string scheme_address(std::string_view address, std::string_view scheme, bool secure);

}  // namespace nolva::shell
