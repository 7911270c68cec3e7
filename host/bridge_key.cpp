/*
 * Turns random bytes into the key text and checks candidates against it. Bytes pass in groups of
 * four through a big-endian word into five characters, both for the key and for the general
 * encoder. Key text is overwritten on destruction and when moved from, so a move leaves it in one
 * object.
 */
#include "host/bridge_key.hpp"

#include <algorithm>

#include "platform/system/secure_random.hpp"

namespace nolva::host {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kZ85Alphabet.size() == 85);

// Fills from the last character back, since the remainder gives the lowest digit first. The word
// 86 is 1 * 85 + 1 and becomes "00011". Five digits always suffice, as 85^5 exceeds 2^32.
void encode_word(std::uint32_t word, char* out) {
  for (int i = 4; i >= 0; --i) {
    out[i] = kZ85Alphabet[word % 85];
    word /= 85;
  }
}

std::uint32_t big_endian_word(const std::uint8_t* bytes) {
  // Each byte is widened before the shift; a plain byte would become a signed int, and 0x80 << 24
  // does not fit in one.
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// Writes through a volatile pointer so that the compiler cannot drop the stores as dead.
void secure_zero(void* data, std::size_t size) noexcept {
  auto* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace

Expected<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
  std::string text(bytes.size() / 4 * 5, '\0');
  // Empty input passes the length check and gives an empty text, as the loop does not run.
  for (std::size_t i = 0; i < bytes.size() / 4; ++i) encode_word(big_endian_word(&bytes[i * 4]), &text[i * 5]);
  return text;
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A bit once set stays set, so a later equal pair cannot hide an earlier difference.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  // Keep the compiler from turning the accumulation into an early exit.
  volatile unsigned char result = difference;
  return result == 0;
}

Expected<BridgeKey> BridgeKey::draw() {
  std::array<std::uint8_t, kRandomBytes> bytes{};
  if (auto filled = system::fill_secure_random(bytes); !filled) {
    return fail("unable to draw the bridge key: " + filled.error().message);
  }
  auto key = from_bytes(bytes);
  // The raw bytes would be enough to rebuild the key, so they go once the text exists.
  secure_zero(bytes.data(), bytes.size());
  return key;
}

BridgeKey BridgeKey::from_bytes(std::span<const std::uint8_t, kRandomBytes> bytes) {
  BridgeKey key;
  for (std::size_t i = 0; i < kRandomBytes / 4; ++i) encode_word(big_endian_word(&bytes[i * 4]), &key.text_[i * 5]);
  return key;
}

BridgeKey::BridgeKey(BridgeKey&& other) noexcept : text_(other.text_) { other.wipe(); }

BridgeKey& BridgeKey::operator=(BridgeKey&& other) noexcept {
  if (this != &other) {
    text_ = other.text_;
    other.wipe();
  }
  return *this;
}

BridgeKey::~BridgeKey() { wipe(); }

// The zeros also mark the key as empty: matches() tests the first character, or else 20 NUL
// characters would match a wiped key.
void BridgeKey::wipe() noexcept { secure_zero(text_.data(), text_.size()); }

bool BridgeKey::matches(std::string_view candidate) const noexcept {
  // A moved-from key holds zeros, which no Z85 text contains; it matches nothing.
  if (text_[0] == '\0') return false;
  return constant_time_equal(text_for_page_scripts(), candidate);
}

}  // namespace nolva::host
