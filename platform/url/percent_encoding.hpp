#pragma once

// Percent-encoding of address components. Each component has its own set of bytes that must be escaped; every
// byte of a non-ASCII code point is always escaped.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nolva::url {

enum class EncodeSet {
  c0_control,     // controls and non-ASCII: opaque paths and opaque hosts
  fragment,       // + space " < > `
  query,          // + space " # < >
  special_query,  // query + '
  path,           // query + ? ^ ` { }
  userinfo,       // path + / : ; = @ [ \ ] |
  component,      // userinfo + $ % & + ,
};

namespace detail {

// One bit per set, indexed by ASCII byte; bytes >= 0x80 are in every set.
constexpr std::array<unsigned char, 128> build_encode_set_table() {
  std::array<unsigned char, 128> table{};
  auto set_bits = [&table](std::string_view chars, std::initializer_list<EncodeSet> sets) {
    for (char c : chars) {
      for (EncodeSet s : sets)
        table[static_cast<unsigned char>(c)] |= static_cast<unsigned char>(1u << static_cast<int>(s));
    }
  };
  using enum EncodeSet;
  for (int c = 0; c < 0x20; ++c) {
    for (EncodeSet s : {c0_control, fragment, query, special_query, path, userinfo, component}) {
      table[c] |= static_cast<unsigned char>(1u << static_cast<int>(s));
    }
  }
  set_bits("\x7F", {c0_control, fragment, query, special_query, path, userinfo, component});
  set_bits(" \"<>", {fragment, query, special_query, path, userinfo, component});
  set_bits("`", {fragment, path, userinfo, component});
  set_bits("#", {query, special_query, path, userinfo, component});
  set_bits("'", {special_query});
  set_bits("?^{}", {path, userinfo, component});
  set_bits("/:;=@[\\]|", {userinfo, component});
  set_bits("$%&+,", {component});
  return table;
}

// Bit n of entry b is set when ASCII byte b belongs to the set with enum value n.
inline constexpr std::array<unsigned char, 128> kEncodeSetTable = build_encode_set_table();

void append_escaped(std::string& out, unsigned char byte);

}  // namespace detail

inline bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
  return byte >= 0x80 || ((detail::kEncodeSetTable[byte] >> static_cast<int>(set)) & 1u) != 0;
}

// Appends bytes (UTF-8) to out, escaping each byte of the set as %XX with upper-case hex digits.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);
inline void append_percent_encoded(std::string& out, char byte, EncodeSet set) {
  if (in_encode_set(static_cast<unsigned char>(byte), set)) {
    detail::append_escaped(out, static_cast<unsigned char>(byte));
  } else {
    out += byte;
  }
}

// Replaces every %XX with the byte it names; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace nolva::url
