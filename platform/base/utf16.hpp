#pragma once

// The one conversion between the program's UTF-8 and the UTF-16 of the system's and the runtime's interfaces.
// It never fails: an ill-formed UTF-8 sequence (as utf8::sequence_at splits them) becomes one U+FFFD, and so
// does an unpaired surrogate. A caller that must refuse invalid text checks it first (utf8::is_valid).

#include <string>
#include <string_view>

#include "platform/base/utf8.hpp"

namespace nolva::utf16 {

template <class Char = char16_t>
[[nodiscard]] std::basic_string<Char> from_utf8(std::string_view bytes) {
  static_assert(sizeof(Char) == 2, "UTF-16 code units");
  std::basic_string<Char> out;
  out.reserve(bytes.size());
  utf8::decode(bytes, [&out](char32_t code_point) {
    if (code_point < 0x10000) {
      out.push_back(static_cast<Char>(code_point));
    } else {
      code_point -= 0x10000;
      out.push_back(static_cast<Char>(0xD800 + (code_point >> 10)));
      out.push_back(static_cast<Char>(0xDC00 + (code_point & 0x3FF)));
    }
  });
  return out;
}

template <class Char>
[[nodiscard]] std::string to_utf8(std::basic_string_view<Char> units) {
  static_assert(sizeof(Char) == 2, "UTF-16 code units");
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(units[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
      const char32_t next = static_cast<char16_t>(units[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    utf8::append(out, unit >= 0xD800 && unit <= 0xDFFF ? utf8::kReplacementCharacter : unit);
  }
  return out;
}

}  // namespace nolva::utf16
