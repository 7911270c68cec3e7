/*
 * Writes bytes as %XX escapes where the chosen set asks for it, and turns such escapes back into
 * bytes. Encoding goes byte by byte through the header's inline overload, which calls
 * append_escaped only for bytes in the set.
 */
#include "platform/url/percent_encoding.hpp"

#include "platform/base/hex_digit.hpp"

namespace nolva::url {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

namespace detail {

void append_escaped(std::string& out, unsigned char byte) {
  const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
  out.append(escaped, 3);
}

}  // namespace detail

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  for (char c : bytes) append_percent_encoded(out, c, set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded output is not scanned again: "%2541" gives "%41". A cut-off escape such as "%4" at
    // the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace nolva::url
