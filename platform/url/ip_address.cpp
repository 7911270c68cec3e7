/*
 * Parses IPv4 and IPv6 host text into numbers and writes them back in one canonical spelling, so
 * different spellings of an address compare equal as strings. For IPv4, ends_in_a_number decides
 * whether a host must be an address, and parse_ipv4 then accepts or rejects it. For IPv6,
 * parse_ipv6 fills eight 16-bit pieces from left to right, moves those after a "::" to the end,
 * and leaves the choice of what to compress to serialize_ipv6.
 */
#include "platform/url/ip_address.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/base/hex_digit.hpp"

namespace nolva::url {
namespace {

constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;  // saturates; anything above 2^32 fails anyway

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// One part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x" prefix); nullopt when not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) noexcept {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    // "0x" alone leaves no digits and counts as zero, as the loop below then never runs.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hex_digit_value(c);
    // A digit too large for the radix makes the part not a number: "09" is read as octal and fails
    // on the 9.
    if (digit < 0 || digit >= radix || (radix != 16 && !is_digit(c))) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Clamping after each digit keeps the next multiplication by at most 16 far below 64 bits,
    // however long the part is.
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // Compress the first longest run of two or more zero pieces.
  int best_start = -1;
  // Starting at 1 means a lone zero piece is never compressed, and the strict comparison below
  // keeps the earlier of two equal runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && pieces[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // After an earlier piece its own ':' is already written, so one more completes the "::"; at
      // the start both are needed. Pieces 1,0,0,0,0,0,0,1 give "[1:", then ":", then "1]".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    // Lower-case hex without leading zeros.
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int nibble = (pieces[i] >> shift) & 0xF;
      // The last nibble is written even when zero, so a zero piece outside the compressed run
      // appears as "0".
      if (nibble != 0 || started || shift == 0) {
        out += kHex[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

bool ends_in_a_number(std::string_view host) noexcept {
  if (host.empty()) return false;
  if (host.back() == '.') {
    host.remove_suffix(1);
    if (host.empty()) return false;
  }
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

Expected<std::string> parse_ipv4(std::string_view host) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::string_view rest = host;
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);  // one trailing dot is allowed
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    // Tested before the store below, so a fifth part never writes past the array.
    if (count == numbers.size()) return fail("IPv4 address has too many parts");
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("IPv4 address has a part that is not a number");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last part fills all the bytes the earlier parts leave: below 2^32 when it stands alone,
  // below 2^8 as the fourth.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return fail("IPv4 address out of range");
  std::uint64_t address = numbers[count - 1];
  // Earlier parts take the top bytes, and the limit above keeps the last part clear of them. For
  // "0x7f.1" this is 1 + (127 << 24), which is 127.0.0.1.
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return serialize_ipv4(static_cast<std::uint32_t>(address));
}

Expected<std::string> parse_ipv6(std::string_view text) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  // Reads past the end give -1, which no byte can equal because bytes are widened as unsigned.
  const auto at = [&text](std::size_t i) -> int { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("IPv6 address begins with a single colon");
    p += 2;
    // The "::" takes up one piece, left at zero, and compress is the index just after it. "::1"
    // therefore stores its 1 in piece 1 until the final move.
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return fail("IPv6 address has too many pieces");
    if (at(p) == ':') {
      if (compress != -1) return fail("IPv6 address has more than one '::'");
      ++p;
      // The first colon of this "::" was consumed with the piece before it, so one colon seen here
      // is the second.
      compress = ++piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + hex_digit_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail("IPv6 address has an empty IPv4 part");
      // The digits were read as hex; go back to read them again as decimal.
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return fail("IPv6 address has no room for an IPv4 part");
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          // Text left after the fourth number enters the loop again and fails here, so the IPv4
          // part has to end the address.
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("IPv6 address has a malformed IPv4 part");
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return fail("IPv6 address has a malformed IPv4 part");
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail("IPv6 address has an IPv4 part with a leading zero");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail("IPv6 address has an IPv4 part out of range");
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail("IPv6 address has an IPv4 part with too few numbers");
      break;
    }
    if (at(p) == ':') {
      ++p;
      // "1:" fails here, but "1::" does not: its second colon is still unread and is handled at
      // the top of the loop.
      if (at(p) == -1) return fail("IPv6 address ends with a colon");
    } else if (at(p) != -1) {
      return fail("IPv6 address has an invalid code point");
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Swaps the pieces after the "::" with zeros at the end, last piece first. For "1::2",
    // compress is 2 and piece_index 3, so one swap moves the 2 from piece 2 to piece 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail("IPv6 address has too few pieces");
  }
  return serialize_ipv6(address);
}

}  // namespace nolva::url
