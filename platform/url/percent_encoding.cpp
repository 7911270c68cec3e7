#include "platform/url/percent_encoding.hpp"

#include <array>

namespace nolva::url {
namespace {

// One bit per set, indexed by ASCII byte; bytes >= 0x80 are in every set.
constexpr std::array<unsigned char, 128> build_table() {
  std::array<unsigned char, 128> table{};
  auto set_bits = [&table](std::string_view chars, std::initializer_list<EncodeSet> sets) {
    for (char c : chars) {
      for (EncodeSet s : sets)
        table[static_cast<unsigned char>(c)] |= static_cast<unsigned char>(1u << static_cast<int>(s));
    }
  };
  using enum EncodeSet;
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += '\x7F';
  set_bits(controls, {c0_control, fragment, query, special_query, path, userinfo, component});
  set_bits(" \"<>", {fragment, query, special_query, path, userinfo, component});
  set_bits("`", {fragment, path, userinfo, component});
  set_bits("#", {query, special_query, path, userinfo, component});
  set_bits("'", {special_query});
  set_bits("?^{}", {path, userinfo, component});
  set_bits("/:;=@[\\]|", {userinfo, component});
  set_bits("$%&+,", {component});
  return table;
}

constexpr std::array<unsigned char, 128> kTable = build_table();
constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
  if (byte >= 0x80) return true;
  return (kTable[byte] >> static_cast<int>(set)) & 1u;
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace nolva::url
