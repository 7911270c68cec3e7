#pragma once

// The first stage of reading a URL pattern: its text as a list of tokens (fixed characters, escapes, `:name`,
// `(regexp)`, `*`, `?`/`+`, `{`, `}`). Positions are code point indices into the decoded text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::permissions::url_pattern {

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character
};

// strict: a malformed name, regexp or escape is an error. lenient: it becomes an invalid_character token, which the
// constructor-string parser needs since it only splits the text into components.
enum class TokenizePolicy { strict, lenient };

struct Token {
  TokenType type;
  std::size_t index;  // code point index of the token's first code point
  std::string value;  // UTF-8
};

// The pattern's code points, by the one UTF-8 decoder (an ill-formed sequence is one U+FFFD), and back.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Code points that may appear in a group name (`:name`), as in a script identifier; the first one is narrower.
bool is_valid_name_code_point(char32_t c, bool first) noexcept;

Expected<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace nolva::permissions::url_pattern
