#pragma once

// Brotli (RFC 7932) decompression of complete streams, over the reference decoder.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::brotli {

// Decodes one complete stream into a new buffer whose capacity starts at the stream's length and grows as
// needed. A stream that is truncated, corrupt, followed by further bytes, or that would decode to more than
// max_output bytes is an error; there is never partial output.
Expected<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream,
                                               std::size_t max_output = std::numeric_limits<std::size_t>::max());

}  // namespace nolva::brotli
