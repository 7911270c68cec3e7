/*
 * Splits a media type such as a Content-Type value into lower-case type, subtype and parameters,
 * and writes it back as canonical text. Parsing moves one position forward through the trimmed
 * input: the collect helpers bring it to a delimiter, and the caller then steps over that
 * delimiter. A bad type or subtype ends the parse with an error, while a bad parameter is skipped.
 * The result owns copies, so it does not depend on the input text.
 */
#include "platform/mime/mime_type.hpp"

#include <algorithm>

#include "platform/base/ascii_case.hpp"

namespace nolva::mime {

namespace {

bool is_http_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// Tab, printable ASCII and U+0080..U+00FF; the input is UTF-8, so the latter arrive as C2 or C3 followed by a
// continuation byte.
bool is_quoted_string_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0x09 || (b >= 0x20 && b <= 0x7E)) continue;
    // C3 A9 (U+00E9) passes as a pair, and the extra step skips its second byte; E2 82 AC (U+20AC)
    // fails at E2, since it lies above U+00FF.
    if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        ++i;
        continue;
      }
    }
    return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The call is qualified because this function hides the outer one that takes a single char.
  for (char& c : out) c = nolva::ascii_lower(c);
  return out;
}

std::string_view trim_http_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_trailing_http_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

// Reads from `pos` up to (not including) the first byte found in `stops`, advancing `pos`.
std::string_view collect_until(std::string_view input, std::size_t& pos, std::string_view stops) {
  const std::size_t start = pos;
  const std::size_t end = input.find_first_of(stops, pos);
  pos = end == std::string_view::npos ? input.size() : end;
  return input.substr(start, pos - start);
}

// The HTTP quoted-string at `pos` (which holds '"'), with quotes removed and escapes resolved. An unterminated
// string runs to the end of the input.
std::string collect_quoted_string(std::string_view input, std::size_t& pos) {
  std::string value;
  ++pos;
  while (true) {
    // "a\"b" gives a"b: collecting stops at the backslash, the character after it is taken as it
    // is, and the next bare quote ends the loop with pos just past it.
    value += collect_until(input, pos, "\"\\");
    if (pos >= input.size()) break;
    const char quote_or_backslash = input[pos++];
    if (quote_or_backslash == '\\') {
      if (pos >= input.size()) {
        // A lone backslash at the very end escapes nothing and is kept.
        value += '\\';
        break;
      }
      value += input[pos++];
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string_view> MimeType::parameter(std::string_view name) const noexcept {
  for (const auto& parameter : parameters_) {
    // The returned view points into this object and must not outlive it.
    if (parameter.name == name) return parameter.value;
  }
  return std::nullopt;
}

std::string MimeType::essence() const { return type_ + '/' + subtype_; }

std::string MimeType::serialize() const {
  std::string out = essence();
  for (const auto& [name, value] : parameters_) {
    out += ';';
    out += name;
    out += '=';
    // An empty value is not a token, so it is written as ""; the value a"b is written as "a\"b".
    if (is_token(value)) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

Expected<MimeType> parse_mime_type(std::string_view raw) {
  const std::string_view input = trim_http_whitespace(raw);
  std::size_t pos = 0;

  const std::string_view type = collect_until(input, pos, "/");
  if (!is_token(type)) return fail("invalid MIME type: the type is empty or not a token");
  if (pos >= input.size()) return fail("invalid MIME type: no \"/\" after the type");
  ++pos;
  const std::string_view subtype = trim_trailing_http_whitespace(collect_until(input, pos, ";"));
  if (!is_token(subtype)) return fail("invalid MIME type: the subtype is empty or not a token");

  MimeType result;
  result.type_ = ascii_lower(type);
  result.subtype_ = ascii_lower(subtype);

  while (pos < input.size()) {
    // Each round starts with pos on a ';', because every path that continues the loop has stopped
    // at one or at the end of the input.
    ++pos;  // the ';'
    while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
    std::string name = ascii_lower(collect_until(input, pos, ";="));
    if (pos < input.size()) {
      if (input[pos] == ';') continue;
      ++pos;  // the '='
    }
    if (pos >= input.size()) break;

    std::string value;
    if (input[pos] == '"') {
      value = collect_quoted_string(input, pos);
      // Text between the closing quote and the next ';' is thrown away: a="x"y;b=1 gives a=x and
      // b=1.
      collect_until(input, pos, ";");
    } else {
      value = trim_trailing_http_whitespace(collect_until(input, pos, ";"));
      // Only an unquoted empty value drops the parameter; a="" is kept.
      if (value.empty()) continue;
    }
    if (is_token(name) && is_quoted_string_text(value) && !result.parameter(name)) {
      result.parameters_.push_back({std::move(name), std::move(value)});
    }
  }
  return result;
}

}  // namespace nolva::mime
