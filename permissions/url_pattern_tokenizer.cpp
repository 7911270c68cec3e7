/*
 * Turns pattern text into a flat list of tokens in one left-to-right pass over code points, so
 * positions count code points rather than bytes, while token values are UTF-8. The cursor index_
 * marks the next unread code point, and each turn of the loop either adds a token and moves it
 * forward or ends the run. The policy decides what malformed text does: strict stops with a
 * message, lenient emits an invalid token and resumes right behind it. A completed list closes
 * with an end token.
 */
#include "permissions/url_pattern_tokenizer.hpp"

#include "permissions/identifier_code_points.hpp"
#include "platform/base/utf8.hpp"

namespace nolva::permissions::url_pattern {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  utf8::decode(text, [&out](char32_t code_point) { out.push_back(code_point); });
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

bool is_valid_name_code_point(char32_t c, bool first) noexcept {
  return first ? is_identifier_start(c) : is_identifier_part(c);
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Expected<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      const char32_t c = input_[index_];
      if (c == '*') {
        add_simple(TokenType::asterisk);
      } else if (c == '+' || c == '?') {
        add_simple(TokenType::other_modifier);
      } else if (c == '\\') {
        if (index_ == input_.size() - 1) {
          if (!error(index_ + 1, index_, "a '\\' at the end of the pattern escapes nothing")) return failure();
          // In lenient mode error() has already added a token and moved index_ past the backslash,
          // so falling through would read beyond the input.
          continue;
        }
        // The value leaves out the backslash: "\*" becomes one token with value "*", and the
        // cursor moves on by two.
        add(TokenType::escaped_character, index_ + 2, index_ + 1, 1);
      } else if (c == '{') {
        add_simple(TokenType::open);
      } else if (c == '}') {
        add_simple(TokenType::close);
      } else if (c == ':') {
        if (!read_name()) return failure();
      } else if (c == '(') {
        if (!read_regexp()) return failure();
      } else {
        add_simple(TokenType::character);
      }
    }
    add(TokenType::end, index_, index_, 0);
    // Moves the list out, so a Tokenizer serves for one run.
    return std::move(tokens_);
  }

 private:
  Unexpected<Error> failure() { return Unexpected<Error>(Error(message_)); }

  void add(TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_length) {
    // Records index_ as the token's position, so this must come before the cursor moves.
    tokens_.push_back(Token{type, index_, encode_utf8(input_.substr(value_pos, value_length))});
    index_ = next;
  }
  void add_simple(TokenType type) { add(type, index_ + 1, index_, 1); }

  // Strict: records the message and reports false. Lenient: the offending code point becomes a token of its own.
  bool error(std::size_t next, std::size_t value_pos, const char* what) {
    if (policy_ == TokenizePolicy::strict) {
      message_ = std::string("invalid URL pattern: ") + what + " (at position " + std::to_string(value_pos) + ")";
      return false;
    }
    add(TokenType::invalid_character, next, value_pos, 1);
    return true;
  }

  bool read_name() {
    const std::size_t start = index_ + 1;
    std::size_t pos = start;
    while (pos < input_.size() && is_valid_name_code_point(input_[pos], pos == start)) ++pos;
    // No valid first code point followed the colon. In lenient mode the ':' alone becomes the
    // invalid token and scanning resumes right after it.
    if (pos <= start) return error(start, index_, "':' must be followed by a group name");
    add(TokenType::name, pos, start, pos - start);
    return true;
  }

  // Scans to the ')' that balances the opening one. Nothing is added until the group proves valid,
  // so on a lenient error just the '(' turns invalid and its contents are tokenized afresh.
  bool read_regexp() {
    std::size_t depth = 1;
    const std::size_t start = index_ + 1;
    std::size_t pos = start;
    while (pos < input_.size()) {
      const char32_t c = input_[pos];
      if (c > 0x7F) return error(start, index_, "a regular expression group may hold only ASCII");
      if (pos == start && c == '?') return error(start, index_, "a regular expression group may not start with '?'");
      if (c == '\\') {
        if (pos == input_.size() - 1) return error(start, index_, "a regular expression group ends in '\\'");
        if (input_[pos + 1] > 0x7F) return error(start, index_, "a regular expression group may hold only ASCII");
        // Skips the escaped character too, so "\)" does not close the group and "\(" does not
        // nest.
        pos += 2;
        continue;
      }
      if (c == ')') {
        if (--depth == 0) {
          ++pos;
          break;
        }
      } else if (c == '(') {
        ++depth;
        // Only non-capturing groups and assertions may nest: capturing groups belong to the pattern.
        if (pos == input_.size() - 1 || input_[pos + 1] != '?') {
          return error(start, index_, "a nested group in a regular expression must start with '(?'");
        }
      }
      ++pos;
    }
    if (depth != 0) return error(start, index_, "unbalanced '(' in a regular expression group");
    // pos is now just past the closing ')', which the value leaves out: "(\d+)" at 0 has start 1
    // and pos 5, so length 3 gives "\d+".
    const std::size_t length = pos - start - 1;
    if (length == 0) return error(start, index_, "empty regular expression group");
    add(TokenType::regexp, pos, start, length);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::size_t index_ = 0;
  std::vector<Token> tokens_;
  std::string message_;
};

}  // namespace

Expected<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace nolva::permissions::url_pattern
