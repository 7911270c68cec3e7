#pragma once

// Brotli streams for test tables, written by hand: one uncompressed meta-block (22-bit window) holding the text,
// then the empty last meta-block. Valid for 1 to 65536 bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace nolva::assets::testing {

inline std::vector<std::uint8_t> uncompressed_brotli_stream(std::string_view text) {
  const std::size_t m = text.size() - 1;  // the meta-block length minus one, in four nibbles
  std::vector<std::uint8_t> stream{static_cast<std::uint8_t>(0x0B | (m & 1) << 7),
                                   static_cast<std::uint8_t>(m >> 1 & 0xFF),
                                   static_cast<std::uint8_t>((m >> 9 & 0x7F) | 0x80)};
  stream.insert(stream.end(), text.begin(), text.end());
  stream.push_back(0x03);
  return stream;
}

}  // namespace nolva::assets::testing
