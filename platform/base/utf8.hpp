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

// The sequence that begins at byte `at` (< bytes.size()).
constexpr Sequence sequence_at(std::string_view bytes, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::uint32_t needed = 0;
  char32_t code_point = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;  // no overlong forms
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
  } else {
    return {0, 1, false};
  }
  std::uint32_t length = 1;
  for (; length <= needed; ++length) {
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
