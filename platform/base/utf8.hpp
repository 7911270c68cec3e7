#pragma once

// UTF-8 as outside input arrives: bytes, so reading never fails. Every reader of the program splits bytes into
// sequences here, by the Encoding standard's decoder: a well-formed sequence, or else the longest start of one
// (at least one byte), which that decoder turns into one U+FFFD. So E0 80 80 is three ill-formed sequences
// (E0 cannot be followed by 80), and E1 80 followed by "a" is one, then "a".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nolva::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Sequence {
  char32_t code_point;   // when well formed
  std::uint32_t length;  // bytes, at least 1
  bool well_formed;
};

// What a byte allows as the first of a sequence: how many continuation bytes follow (0 for ASCII, -1 for a byte
// that cannot begin one) and the range of the first continuation byte; the later ones are 80..BF. Readers that
// take a sequence a byte at a time (across pieces of a stream) use it as sequence_at does.
struct Lead {
  int continuations;
  unsigned char first_low;
  unsigned char first_high;
};

constexpr Lead lead_of(unsigned char byte) noexcept {
  if (byte < 0x80) return {0, 0x80, 0xBF};
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};  // no overlong forms
  if (byte == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};  // nothing past U+10FFFF
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  return {-1, 0, 0};
}

// The sequence that begins at byte `at` (< bytes.size()).
constexpr Sequence sequence_at(std::string_view bytes, std::size_t at) noexcept {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const Lead lead = lead_of(first);
  if (lead.continuations == 0) return {first, 1, true};
  if (lead.continuations < 0) return {0, 1, false};
  char32_t code_point = first & (lead.continuations == 1 ? 0x1F : lead.continuations == 2 ? 0x0F : 0x07);
  unsigned char lower = lead.first_low;
  unsigned char upper = lead.first_high;
  std::uint32_t length = 1;
  for (; length <= static_cast<std::uint32_t>(lead.continuations); ++length) {
    if (at + length >= bytes.size()) return {0, length, false};
    const auto next = static_cast<unsigned char>(bytes[at + length]);
    if (next < lower || next > upper) return {0, length, false};
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, length, true};
}

inline void append(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Calls sink(char32_t) for every code point, U+FFFD for each ill-formed sequence. False when one was needed.
template <class Sink>
bool decode(std::string_view bytes, Sink&& sink) {
  bool well_formed = true;
  for (std::size_t at = 0; at < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, at);
    well_formed = well_formed && sequence.well_formed;
    sink(sequence.well_formed ? sequence.code_point : kReplacementCharacter);
    at += sequence.length;
  }
  return well_formed;
}

inline bool is_valid(std::string_view bytes) noexcept {
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {  // mostly ASCII
      ++at;
      continue;
    }
    const Sequence sequence = sequence_at(bytes, at);
    if (!sequence.well_formed) return false;
    at += sequence.length;
  }
  return true;
}

// The bytes with each ill-formed sequence replaced by U+FFFD.
inline std::string to_valid(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, at);
    if (sequence.well_formed) {
      out.append(bytes.substr(at, sequence.length));
    } else {
      append(out, kReplacementCharacter);
    }
    at += sequence.length;
  }
  return out;
}

}  // namespace nolva::utf8
