#include "host/large_json_strings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "platform/base/hex_digit.hpp"
#include "platform/base/json_escape.hpp"
#include "platform/base/utf8.hpp"

namespace nolva::host {

namespace {

// Four hex digits at `at`; -1 when they are not there.
long code_unit_at(std::string_view raw, std::size_t at) {
  if (at > raw.size() || raw.size() - at < 4) return -1;
  long unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_digit_value(raw[i]);
    if (digit < 0) return -1;
    unit = (unit << 4) | digit;
  }
  return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct StringExtent {
  std::size_t end = 0;  // the closing quote, or the start of the refused element
  bool closed = false;
};

// How far the reader gets in the string whose content starts at `begin`: to its closing quote, or to the start of
// the first element (character, escape, surrogate pair) it refuses; the text's end for a string never closed.
// Bytes that stand for themselves inside a string: printable ASCII but the quote and the backslash.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

StringExtent string_extent(std::string_view text, std::size_t begin) {
  std::size_t at = begin;
  while (at < text.size()) {
    while (at < text.size() && kPlainBytes[static_cast<unsigned char>(text[at])]) ++at;
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') return {at, true};
    if (c < 0x20) return {at, false};
    if (c >= 0x80) {
      // The library's reader takes UTF-8 by the same rules as the one decoder.
      const utf8::Sequence sequence = utf8::sequence_at(text, at);
      if (!sequence.well_formed) return {at, false};
      at += sequence.length;
    } else if (at + 1 < text.size() && text[at + 1] == 'u') {
      const long unit = code_unit_at(text, at + 2);
      if (unit < 0 || is_low_surrogate(unit)) return {at, false};
      if (!is_high_surrogate(unit)) {
        at += 6;
        continue;
      }
      if (at + 8 > text.size() || text[at + 6] != '\\' || text[at + 7] != 'u') return {at, false};
      if (!is_low_surrogate(code_unit_at(text, at + 8))) return {at, false};
      at += 12;
    } else if (at + 1 < text.size() && json_simple_escape(text[at + 1])) {
      at += 2;
    } else {
      return {at, false};
    }
  }
  return {at, false};
}

// The value of a string the reader accepts.
std::string unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());  // a value is never longer than its escaped form
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t escape = std::min(raw.find('\\', at), raw.size());
    out.append(raw.substr(at, escape - at));
    at = escape;
    if (at == raw.size()) break;
    const char kind = raw[at + 1];
    at += 2;
    if (const auto plain = json_simple_escape(kind)) {
      out += *plain;
      continue;
    }
    const auto unit = static_cast<std::uint32_t>(code_unit_at(raw, at));
    at += 4;
    if (is_high_surrogate(unit)) {
      const auto low = static_cast<std::uint32_t>(code_unit_at(raw, at + 2));
      at += 6;
      utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      utf8::append(out, unit);
    }
  }
  return out;
}

// Whether the reader's "last read" text (and what follows it in the message) is its rendering of a quote and
// then `raw`: control characters shown as <U+XXXX>, followed by the closing "'" and either the end or the
// expected token.
bool last_read_begins_at(std::string_view shown, std::string_view raw) {
  if (shown.empty() || shown[0] != '"') return false;
  std::size_t at = 1;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x1F) {
      if (at >= shown.size() || shown[at] != c) return false;
      ++at;
      continue;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    const char escaped[] = {'<', 'U', '+', '0', '0', kHex[byte >> 4], kHex[byte & 0xF], '>'};
    if (shown.substr(at, sizeof escaped) != std::string_view(escaped, sizeof escaped)) return false;
    at += sizeof escaped;
  }
  const auto after = shown.substr(std::min(at, shown.size()));
  return after == "'" || after.starts_with("'; expected ");
}

}  // namespace

std::vector<LargeJsonString> take_large_json_strings(std::string_view text) {
  std::vector<LargeJsonString> large;
  std::size_t ordinal = 0;
  std::size_t at = 0;
  while (true) {
    // Outside strings every quote opens one, and a NUL ends what the reader reads.
    while (at < text.size() && text[at] != '"' && text[at] != '\0') ++at;
    if (at == text.size() || text[at] == '\0') break;
    const std::size_t begin = at + 1;
    const auto extent = string_extent(text, begin);
    if (extent.end - begin >= kLargeJsonString) {
      large.push_back({ordinal, begin, extent.end,
                       extent.closed ? unescape(text.substr(begin, extent.end - begin)) : std::string(),
                       !extent.closed});
    }
    if (!extent.closed) break;  // the reader stops here
    at = extent.end + 1;
    ++ordinal;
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

std::string refusal_in_whole_text(std::string_view refusal, std::size_t read, std::string_view text,
                                  const std::vector<LargeJsonString>& large) {
  // Where the reader stopped in the whole text, and the last large string it came to.
  std::size_t left_out = 0;
  const LargeJsonString* last = nullptr;
  for (const auto& string : large) {
    if (read <= string.begin - left_out) break;  // read up to its opening quote at most: not into it
    left_out += string.end - string.begin;
    last = &string;
  }
  if (last == nullptr) return std::string(refusal);
  const std::size_t position = read + left_out;

  std::string whole;
  whole.reserve(refusal.size() + (last->end - last->begin) + 20);
  // "parse error at line L, column C: ...": the column counts what was read since the line's last newline. The
  // left-out bytes hold no newline, so the line stays; a column of 0 stays too (the reader reports 0 when it
  // has put back the newline it read).
  constexpr std::string_view kColumn = ", column ";
  std::size_t rest = 0;
  if (const auto column = refusal.find(kColumn); column != std::string_view::npos) {
    const std::size_t digits = column + kColumn.size();
    std::size_t reported = 0;
    const auto [end, error] = std::from_chars(refusal.data() + digits, refusal.data() + refusal.size(), reported);
    if (error == std::errc() && reported != 0) {
      const std::size_t newline = text.substr(0, std::min(position, text.size())).rfind('\n');
      const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
      whole.append(refusal.substr(0, digits));
      whole += std::to_string(position - line_start);
      rest = static_cast<std::size_t>(end - refusal.data());
    }
  }
  // "...; last read: '<what was read since the last string or number began>'...": when that began with the last
  // large string, the reader read it as "" plus what followed, and its content goes back after the quote.
  constexpr std::string_view kLastRead = "; last read: '";
  const auto last_read = refusal.find(kLastRead, rest);
  const std::size_t read_from = last_read + kLastRead.size();
  if (last_read == std::string_view::npos ||
      !last_read_begins_at(refusal.substr(read_from),
                           text.substr(last->end, std::min(position, text.size()) - last->end))) {
    whole.append(refusal.substr(rest));
    return whole;
  }
  whole.append(refusal.substr(rest, read_from + 1 - rest));
  whole.append(text.substr(last->begin, last->end - last->begin));
  whole.append(refusal.substr(read_from + 1));
  return whole;
}

}  // namespace nolva::host
