#pragma once

// Bytes from the system's cryptographically secure generator (Windows: ProcessPrng, or RtlGenRandom where
// ProcessPrng is missing; Linux: getrandom). There is no weaker fallback: a failure is returned, and callers that
// need the bytes treat it as fatal.

#include <cstdint>
#include <span>

#include "platform/base/expected.hpp"

namespace nolva::system {

Expected<void> fill_secure_random(std::span<std::uint8_t> bytes);

}  // namespace nolva::system
