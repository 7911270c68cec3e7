#include "host/large_json_strings.hpp"

#include <cstdint>

#include "platform/base/hex_digit.hpp"
#include "platform/base/json_escape.hpp"
#include "platform/base/utf8.hpp"

namespace nolva::host {

namespace {

// Four hex digits at `at`; -1 when they are not there.
long code_unit_at(std::string_view raw, std::size_t at) {
  if (at + 4 > raw.size()) return -1;
  long unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_digit_value(raw[i]);
    if (digit < 0) return -1;
    unit = (unit << 4) | digit;
  }
  return unit;
}

// The string's value under the same rules the library's reader applies; none for a string it would refuse.
std::optional<std::string> unescape(std::string_view raw) {
  // Escapes are ASCII, so the raw text's bytes from 0x80 on are exactly the value's.
  if (!utf8::is_valid(raw)) return std::nullopt;
  std::string out;
  out.reserve(raw.size());  // a value is never longer than its escaped form
  std::size_t at = 0;
  while (at < raw.size()) {
    const auto c = static_cast<unsigned char>(raw[at]);
    if (c >= 0x20 && c != '\\') {
      std::size_t end = at + 1;
      while (end < raw.size()) {
        const auto next = static_cast<unsigned char>(raw[end]);
        if (next < 0x20 || next == '\\') break;
        ++end;
      }
      out.append(raw.substr(at, end - at));
      at = end;
    } else if (c < 0x20) {
      return std::nullopt;
    } else {  // an escape
      if (at + 1 >= raw.size()) return std::nullopt;
      const char kind = raw[at + 1];
      at += 2;
      if (const auto plain = json_simple_escape(kind)) {
        out += *plain;
        continue;
      }
      if (kind != 'u') return std::nullopt;
      const long unit = code_unit_at(raw, at);
      if (unit < 0) return std::nullopt;
      at += 4;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (at + 2 > raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') return std::nullopt;
        const long low = code_unit_at(raw, at + 2);
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        at += 6;
        utf8::append(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                              (static_cast<std::uint32_t>(low) - 0xDC00));
      } else {
        utf8::append(out, static_cast<std::uint32_t>(unit));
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
