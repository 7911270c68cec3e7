/*
 * Converts between bytes and padded base64 text. Encoding takes a whole buffer at once, while
 * decoding runs through a streaming decoder that the one-shot function feeds a single piece and
 * then finishes. Between pieces the decoder keeps only an incomplete group, as 6-bit values, and
 * its state flags. After malformed input it refuses further pieces until finish() reports the
 * failure and resets it.
 */
#include "platform/chromium/base64.hpp"

#include <array>

namespace nolva::chromium {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over, padded with zero bits: the single byte 0x4D gives n =
  // 0x4D0000, sextets 19 and 16, hence "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = bytes[i] << 16;
    if (rest == 2) n |= bytes[i + 1] << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// feed() may already have appended the groups before a bad character, so a failure cuts out back
// to its old size.
bool base64_decode_append(std::string_view text, shell::Bytes& out) {
  const std::size_t start = out.size();
  Base64Decoder decoder;
  if (decoder.feed(text, out) && decoder.finish()) return true;
  out.resize(start);
  return false;
}

bool Base64Decoder::feed(std::string_view piece, shell::Bytes& out) {
  if (failed_) return false;
  // Decoded into a local block first: one append per block instead of one per byte.
  std::uint8_t block[3 * 4096];
  std::size_t used = 0;
  for (const char c : piece) {
    if (ended_) {
      failed_ = true;
      break;
    }
    if (c == '=') {
      if (count_ < 2) {  // padding only takes a group's last one or two places
        failed_ = true;
        break;
      }
      ++padding_;
    } else {
      const int value = kDecode[static_cast<unsigned char>(c)];
      if (value < 0 || padding_ > 0) {
        failed_ = true;
        break;
      }
      group_ = (group_ << 6) | static_cast<std::uint32_t>(value);
    }
    if (++count_ < 4) continue;
    // Padding adds no bits to group_, so the shift lines the first byte up at bit 16: "TQ=="
    // gathers 0x4D0, shifted by 12 to 0x4D0000, and one byte is stored.
    const std::uint32_t n = group_ << (6 * padding_);
    block[used++] = static_cast<std::uint8_t>(n >> 16);
    if (padding_ < 2) block[used++] = static_cast<std::uint8_t>(n >> 8);
    if (padding_ < 1) block[used++] = static_cast<std::uint8_t>(n);
    ended_ = padding_ > 0;  // a padded group is the last
    group_ = 0;
    count_ = 0;
    padding_ = 0;
    if (used + 3 > sizeof block) {
      out.insert(out.end(), block, block + used);
      used = 0;
    }
  }
  out.insert(out.end(), block, block + used);
  return !failed_;
}

bool Base64Decoder::finish() {
  // Leftover characters mean truncated text; empty text counts as whole.
  const bool whole = !failed_ && count_ == 0;
  *this = Base64Decoder();
  return whole;
}

}  // namespace nolva::chromium
