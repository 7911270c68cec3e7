#pragma once

// Turning the path of a local address into text.

#include <string>
#include <string_view>

namespace nolva::assets {

// Each "%" followed by two hexadecimal digits (either case) becomes the byte they encode; any other "%" stays.
std::string percent_decode(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, with each maximal invalid subsequence replaced by U+FFFD. Valid input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace nolva::assets
