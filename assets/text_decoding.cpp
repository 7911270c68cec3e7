/*
 * Turns percent escapes into bytes, and checks or repairs UTF-8. The output of percent_decode need
 * not be valid UTF-8. Both UTF-8 functions walk their input with sequence_at, which measures one
 * sequence and tells whether it is well formed, so they agree on what is valid.
 */
#include "assets/text_decoding.hpp"

#include "platform/base/hex_digit.hpp"

namespace nolva::assets {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or of the longest prefix of one (at least 1) when it is not
// well formed, in which case `valid` is false.
std::size_t sequence_at(std::string_view bytes, std::size_t i, bool& valid) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  valid = true;
  if (b < 0x80) return 1;
  std::size_t needed = 0;
  // These bounds limit the second byte only; the loop resets them to the full range for later
  // bytes.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed = 2;
    // Below A0 the sequence would be an overlong form of a character under U+0800.
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
  } else {
    valid = false;
    return 1;
  }
  std::size_t length = 1;
  // Stops before the first byte that does not fit: E2 82 41 gives length 2 and invalid, leaving 41
  // to be read by itself.
  for (; length <= needed; ++length) {
    if (i + length >= bytes.size()) break;
    const auto next = static_cast<unsigned char>(bytes[i + length]);
    if (next < lower || next > upper) break;
    lower = 0x80;
    upper = 0xBF;
  }
  valid = length == needed + 1;
  return length;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded output is not scanned again: "%2541" becomes "%41", not "A".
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

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {  // pages are mostly ASCII
      ++i;
      continue;
    }
    bool valid = false;
    i += sequence_at(bytes, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    bool valid = false;
    const std::size_t length = sequence_at(bytes, i, valid);
    if (valid) {
      out.append(bytes.substr(i, length));
    } else {
      // One bad byte can become three here, so the result may outgrow the reserved size.
      out += "\xEF\xBF\xBD";
    }
    i += length;
  }
  return out;
}

}  // namespace nolva::assets
