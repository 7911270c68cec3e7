#pragma once

// Percent-encoding of address components. Each component has its own set of bytes that must be escaped; every
// byte of a non-ASCII code point is always escaped.

#include <string>
#include <string_view>

namespace nolva::url {

enum class EncodeSet {
  c0_control,     // controls and non-ASCII: opaque paths and opaque hosts
  fragment,       // + space " < > `
  query,          // + space " # < >
  special_query,  // query + '
  path,           // query + ? ^ ` { }
  userinfo,       // path + / : ; = @ [ \ ] |
  component,      // userinfo + $ % & + ,
};

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

// Appends bytes (UTF-8) to out, escaping each byte of the set as %XX with upper-case hex digits.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);
inline void append_percent_encoded(std::string& out, char byte, EncodeSet set) {
  append_percent_encoded(out, std::string_view(&byte, 1), set);
}

// Replaces every %XX with the byte it names; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace nolva::url
