#include "host/large_json_strings.hpp"

#include <cstdint>

namespace nolva::host {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `at`; -1 when they are not there.
long code_unit_at(std::string_view raw, std::size_t at) {
  if (at + 4 > raw.size()) return -1;
  long unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_value(raw[i]);
    if (digit < 0) return -1;
    unit = (unit << 4) | digit;
  }
  return unit;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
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

// Length of the well-formed UTF-8 sequence that starts at `at` (a byte from 0x80), or 0.
std::size_t utf8_sequence(std::string_view raw, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < raw.size() ? static_cast<unsigned char>(raw[i]) : 0u; };
  const auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
  const unsigned lead = byte(at);
  if (in(lead, 0xC2, 0xDF)) return in(byte(at + 1), 0x80, 0xBF) ? 2 : 0;
  unsigned second_low = 0x80, second_high = 0xBF;
  std::size_t length = 0;
  if (lead == 0xE0) {
    second_low = 0xA0, length = 3;
  } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    second_high = 0x9F, length = 3;
  } else if (lead == 0xF0) {
    second_low = 0x90, length = 4;
  } else if (in(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    second_high = 0x8F, length = 4;
  } else {
    return 0;
  }
  if (!in(byte(at + 1), second_low, second_high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in(byte(at + i), 0x80, 0xBF)) return 0;
  }
  return length;
}

// The string's value under the same rules the library's reader applies; none for a string it would refuse.
std::optional<std::string> unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());  // a value is never longer than its escaped form
  std::size_t at = 0;
  while (at < raw.size()) {
    const auto c = static_cast<unsigned char>(raw[at]);
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      std::size_t end = at + 1;
      while (end < raw.size()) {
        const auto next = static_cast<unsigned char>(raw[end]);
        if (next < 0x20 || next >= 0x80 || next == '\\') break;
        ++end;
      }
      out.append(raw.substr(at, end - at));
      at = end;
    } else if (c >= 0x80) {
      const std::size_t length = utf8_sequence(raw, at);
      if (length == 0) return std::nullopt;
      out.append(raw.substr(at, length));
      at += length;
    } else if (c < 0x20) {
      return std::nullopt;
    } else {  // an escape
      if (at + 1 >= raw.size()) return std::nullopt;
      const char kind = raw[at + 1];
      at += 2;
      switch (kind) {
        case '"':
        case '\\':
        case '/':
          out += kind;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const long unit = code_unit_at(raw, at);
          if (unit < 0) return std::nullopt;
          at += 4;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at + 2 > raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') return std::nullopt;
            const long low = code_unit_at(raw, at + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            at += 6;
            append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<std::uint32_t>(low) - 0xDC00));
          } else {
            append_utf8(out, static_cast<std::uint32_t>(unit));
          }
          break;
        }
        default:
          return std::nullopt;
      }
    }
  }
  return out;
}

}  // namespace

std::vector<LargeJsonString> take_large_json_strings(std::string_view text) {
  std::vector<LargeJsonString> large;
  std::size_t ordinal = 0;
  for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at), ++ordinal) {
    // Outside strings every quote opens one: look for the quote that closes it.
    const std::size_t begin = at + 1;
    std::size_t end = begin;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size()) return {};  // an unclosed string: the library reports it
    if (end - begin >= kLargeJsonString) {
      auto value = unescape(text.substr(begin, end - begin));
      if (!value) return {};
      large.push_back({ordinal, begin, end, std::move(*value)});
    }
    at = end + 1;
  }
  return large;
}

TextWithoutLargeStrings::TextWithoutLargeStrings(std::string_view text, std::size_t at,
                                                 const std::vector<LargeJsonString>* skipped)
    : text_(text), at_(at), skipped_(skipped) {
  skip();
}

TextWithoutLargeStrings& TextWithoutLargeStrings::operator++() {
  ++at_;
  skip();
  return *this;
}

void TextWithoutLargeStrings::skip() {
  if (skipped_ == nullptr || next_ >= skipped_->size()) return;
  const auto& next = (*skipped_)[next_];
  if (at_ == next.begin) {
    at_ = next.end;
    ++next_;
  }
}

}  // namespace nolva::host
