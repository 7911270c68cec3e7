#pragma once

// The rules bridge request headers are read by.

#include <cstdint>
#include <optional>
#include <string_view>

namespace nolva::host {

// Visible ASCII as HTTP header values allow it: tab and 0x20 to 0x7E.
[[nodiscard]] bool is_visible_ascii(std::string_view text) noexcept;

// A decimal unsigned 32-bit number with an optional leading "+"; nothing else, not even white space.
[[nodiscard]] std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;

}  // namespace nolva::host
