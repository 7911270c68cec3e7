/*
 * Parses pattern text into a list of parts and writes such a list back as a regular expression or
 * as normalised pattern text. The parser passes over the tokens once, gathers plain text in
 * pending_fixed_ and encodes it when a group or the end is reached, so that the encoder gets a
 * whole stretch of text at a time. The text writer mirrors the parser's rules: it adds braces and
 * escapes where the bare text would be read back as different parts.
 */
#include "permissions/url_pattern_parts.hpp"

#include <optional>

#include "permissions/url_pattern_tokenizer.hpp"

namespace nolva::permissions::url_pattern {
namespace {

// The segment wildcard: anything but the delimiter, at least one code point; "[^]+?" when there is no delimiter.
std::string segment_wildcard_regexp(const ComponentOptions& options) {
  // add_part() compares the text of regexp groups with this string, so changing it also changes
  // which of them count as segment wildcards.
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

const char* modifier_text(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::optional:
      return "?";
    case PartModifier::zero_or_more:
      return "*";
    case PartModifier::one_or_more:
      return "+";
    case PartModifier::none:
      break;
  }
  return "";
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const ComponentOptions& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  Expected<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // A character before a group may be that group's prefix, so it is taken first and judged
      // once the next token is known. With "/" as options_.prefix, "/:id" gives one part with
      // prefix "/", while in "a:id" the "a" becomes fixed text.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return Unexpected(std::move(r).error());
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r) {
          return Unexpected(std::move(r).error());
        }
        continue;
      }
      const Token* fixed = char_token != nullptr ? char_token : try_consume(TokenType::escaped_character);
      if (fixed != nullptr) {
        pending_fixed_ += fixed->value;
        continue;
      }
      // Within braces the text on either side of the group can have any length. Braces do not
      // nest: a second '{' is neither text nor a group, so the check for the closing brace fails.
      if (try_consume(TokenType::open) != nullptr) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (try_consume(TokenType::close) == nullptr) return unexpected_token("'}'");
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !r) {
          return Unexpected(std::move(r).error());
        }
        continue;
      }
      // What gets this far is the end token or one that is out of place, such as a '}' without its
      // opening.
      if (auto r = flush_pending(); !r) return Unexpected(std::move(r).error());
      if (try_consume(TokenType::end) == nullptr) return unexpected_token("the end of the pattern");
    }
    return std::move(parts_);
  }

 private:
  // Reports the token at index_, so it belongs right after a failed try_consume(), which leaves
  // index_ where it was.
  Unexpected<Error> unexpected_token(const char* expected) const {
    const Token& t = tokens_[index_];
    return fail("invalid URL pattern: expected " + std::string(expected) + " at position " + std::to_string(t.index) +
                (t.type == TokenType::end ? std::string() : ", found \"" + t.value + "\""));
  }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  // After a name, a '*' is left for try_consume_modifier(): ":id*" repeats the group, while a '*'
  // without a name is a wildcard. In "**" the first is the wildcard and the second its modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::asterisk);
    return token;
  }

  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::other_modifier);
    return token != nullptr ? token : try_consume(TokenType::asterisk);
  }

  std::string consume_text() {
    std::string out;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (t == nullptr) t = try_consume(TokenType::escaped_character);
      if (t == nullptr) return out;
      out += t->value;
    }
  }

  // Must run before another part is added, or the fixed text would end up behind a group that it
  // precedes.
  Expected<void> flush_pending() {
    if (pending_fixed_.empty()) return {};
    auto encoded = encode_(pending_fixed_);
    if (!encoded) return Unexpected(std::move(encoded).error());
    pending_fixed_.clear();
    parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), PartModifier::none, {}, {}, {}});
    return {};
  }

  Expected<void> add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                          const std::string& suffix, const Token* modifier_token) {
    PartModifier modifier = PartModifier::none;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") modifier = PartModifier::optional;
      if (modifier_token->value == "*") modifier = PartModifier::zero_or_more;
      if (modifier_token->value == "+") modifier = PartModifier::one_or_more;
    }
    // Braces without a group or modifier change nothing, so their text joins what surrounds them:
    // "a{b}c" becomes the single fixed part "abc".
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::none) {
      pending_fixed_ += prefix;
      return {};
    }
    if (auto r = flush_pending(); !r) return r;
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      // A group of fixed text with a modifier, "{abc}?"; its suffix is always empty here.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return Unexpected(std::move(encoded).error());
      parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, {}, {}, {}});
      return {};
    }

    std::string regexp;
    if (regexp_or_wildcard == nullptr) {
      regexp = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp = std::string(kFullWildcardRegexp);
    } else {
      regexp = regexp_or_wildcard->value;
    }
    PartType type = PartType::regexp;
    // A regexp group that spells out a wildcard is that wildcard.
    if (regexp == segment_wildcard_) {
      // The text is cleared because the generators write wildcards from the part's type.
      type = PartType::segment_wildcard;
      regexp.clear();
    } else if (regexp == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp.clear();
    }

    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    // Fixed parts are left out, as their name is empty.
    for (const Part& p : parts_) {
      if (p.type != PartType::fixed_text && p.name == name) {
        return fail("invalid URL pattern: the group name \"" + name + "\" is used twice");
      }
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return Unexpected(std::move(encoded_prefix).error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return Unexpected(std::move(encoded_suffix).error());
    parts_.push_back(Part{type, std::move(regexp), modifier, std::move(name), std::move(*encoded_prefix),
                          std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  // This and encode_ refer to the caller's objects, so a parser must not outlive the call that
  // made it.
  const ComponentOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_fixed_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

// Tells whether text written straight after a name would be read as more of that name. It decodes
// first because the leading character may take several bytes.
bool starts_with_name_code_point(std::string_view text) {
  if (text.empty()) return false;
  const std::u32string decoded = decode_utf8(text);
  return is_valid_name_code_point(decoded.front(), false);
}

}  // namespace

std::string escape_regexp_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is sound for UTF-8, since no byte of a multi-byte character equals one of
  // these ASCII characters.
  for (char c : text) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Escapes pattern syntax, a different set from the one above: '.' and '/' stay bare here, so
// "a.b?" becomes "a.b\?".
std::string escape_pattern_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Expected<std::vector<Part>> parse_pattern_string(std::string_view input, const ComponentOptions& options,
                                                 const EncodingCallback& encode) {
  auto tokens = tokenize(decode_utf8(input), TokenizePolicy::strict);
  if (!tokens) return Unexpected(std::move(tokens).error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

RegularExpression generate_regular_expression(const std::vector<Part>& parts, const ComponentOptions& options) {
  RegularExpression out;
  std::string& r = out.source;
  r = "^";
  for (const Part& part : parts) {
    const char* modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        r += escape_regexp_string(part.value);
      } else {
        r += "(?:" + escape_regexp_string(part.value) + ")" + modifier;
      }
      continue;
    }
    // Names are added in the order of the capturing parentheses; the other groups written here use
    // "(?:" and so do not shift the captures.
    out.names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
    if (part.type == PartType::full_wildcard) value = std::string(kFullWildcardRegexp);
    const bool repeated = part.modifier == PartModifier::zero_or_more || part.modifier == PartModifier::one_or_more;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeated) {
        r += "(" + value + ")" + modifier;
      } else {
        // The capture encloses the repetition, so it holds all the repeated text and not just the
        // last round.
        r += "((?:" + value + ")" + modifier + ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (!repeated) {
      // The modifier covers the prefix and suffix too: "/:id?" matches "/7" as well as an empty
      // value, with the slash and the group present or absent together.
      r += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier;
      continue;
    }
    // Between rounds the suffix and the next prefix are part of the capture, while the outer ones
    // are not: "/:id+" on "/a/b/c" captures "a/b/c". The "?" added below lets the whole run be
    // absent for "*".
    r += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) r += "?";
  }
  r += "$";
  return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options) {
  std::string out;
  // Piecewise appends: GCC 12 misreports `"(" + text` here as overlapping copies.
  auto put = [&out](auto&&... pieces) { (out.append(pieces), ...); };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const char* modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        out += escape_pattern_string(part.value);
      } else {
        put("{", escape_pattern_string(part.value), "}", modifier);
      }
      continue;
    }
    // A name that starts with a digit was given by the parser and is not written out; parsing the
    // result counts it again.
    const bool custom_name = !(part.name[0] >= '0' && part.name[0] <= '9');
    // Outside braces the parser accepts just options.prefix as a prefix and no suffix, so anything
    // else needs them.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // Without braces a name would run into what follows: "{:a}b" would turn into ":ab", a group
    // named "ab", and "{:a}(x)" into a single group named "a" with the expression "x".
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next != nullptr && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = starts_with_name_code_point(next->value);
      } else {
        needs_grouping = next->name[0] >= '0' && next->name[0] <= '9';
      }
    }
    // Here the prefix character is fixed text and not part of the group, as in "/{:id}?". Written
    // as "/:id?" it would become the group's prefix and turn optional with it.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() && previous->value.ends_with(options.prefix)) {
      needs_grouping = true;
    }
    if (needs_grouping) out += "{";
    out += escape_pattern_string(part.prefix);
    if (custom_name) put(":", part.name);
    if (part.type == PartType::regexp) {
      put("(", part.value, ")");
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      put("(", segment_wildcard_regexp(options), ")");
    } else if (part.type == PartType::full_wildcard) {
      // Straight after a group that has no modifier, a bare "*" would be read as that group's
      // modifier, so the wildcard is then spelled out as a regexp group. Braces or a prefix keep
      // the two apart.
      if (!custom_name && (previous == nullptr || previous->type == PartType::fixed_text ||
                           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        out += "*";
      } else {
        put("(", kFullWildcardRegexp, ")");
      }
    }
    // The backslash ends the name: a group "a" with the suffix "b" is written "{:a\b}", since
    // "{:ab}" would name the group "ab".
    if (part.type == PartType::segment_wildcard && custom_name && starts_with_name_code_point(part.suffix)) {
      out += "\\";
    }
    out += escape_pattern_string(part.suffix);
    if (needs_grouping) out += "}";
    out += modifier;
  }
  return out;
}

}  // namespace nolva::permissions::url_pattern
