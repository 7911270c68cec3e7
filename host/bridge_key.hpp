#pragma once

// The per-run bridge key: proof that a request comes from a page into which this run injected its scripts.
// 16 bytes from the system's secure generator, written as 20 characters of Z85. The key never prints itself:
// there is no stream operator and no conversion to text; only the page-script renderer reads its text.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::host {

class BridgeKey {
 public:
  static constexpr std::size_t kRandomBytes = 16;
  static constexpr std::size_t kLength = 20;

  // Draws a fresh key. The error means the secure generator failed; there is no weaker fallback.
  static Expected<BridgeKey> draw();
  // The key for given bytes; draw() is the only producer of real keys.
  static BridgeKey from_bytes(std::span<const std::uint8_t, kRandomBytes> bytes);

  BridgeKey(BridgeKey&& other) noexcept;
  BridgeKey& operator=(BridgeKey&& other) noexcept;
  BridgeKey(const BridgeKey&) = delete;
  BridgeKey& operator=(const BridgeKey&) = delete;
  // Overwrites the text so that it does not linger in freed memory.
  ~BridgeKey();

  // Whether a request's key is this key; the time taken does not depend on where the texts differ.
  [[nodiscard]] bool matches(std::string_view candidate) const noexcept;

  // The text for rendering into the page scripts; nothing else should read it.
  [[nodiscard]] std::string_view text_for_page_scripts() const noexcept { return {text_.data(), text_.size()}; }

 private:
  BridgeKey() = default;
  void wipe() noexcept;

  std::array<char, kLength> text_{};
};

// Z85 (ZeroMQ RFC 32): every 4 bytes, read as a big-endian 32-bit number, become 5 base-85 digits, most
// significant first. The length must be a multiple of 4.
Expected<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Equal length and equal bytes, compared without an early exit at the first difference. Only the length may
// show in the timing.
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace nolva::host
