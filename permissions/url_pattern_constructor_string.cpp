/*
 * Runs a state machine over the tokens of a whole-address pattern and cuts the text into
 * components at delimiters that stand outside braces. Leaving a component's state stores the text
 * between component_start_ and the current token, then the next component starts after the
 * delimiter. Where the meaning of the text depends on what comes later, the parser first scans
 * ahead, then goes back to component_start_ and reads the same tokens again in the state it has
 * settled on.
 */
#include "permissions/url_pattern_constructor_string.hpp"

#include <vector>

#include "permissions/url_pattern_canonicalize.hpp"
#include "permissions/url_pattern_component.hpp"
#include "permissions/url_pattern_tokenizer.hpp"

namespace nolva::permissions::url_pattern {
namespace {

// init and authority are scanning states and done is the final one; none of them names a
// component, so change_state() stores no text on leaving them.
enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  Expected<UrlPatternInit> run() {
    while (index_ < tokens_.size()) {
      // The default step is one token. A rewind or a change of state sets this to 0, because it
      // has already put index_ on the token to read next.
      increment_ = 1;
      if (tokens_[index_].type == TokenType::end) {
        if (state_ == State::init) {
          // No scheme: the whole text is a relative address, to be read against a base.
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          index_ += increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          index_ += increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      // Delimiters inside braces belong to the pattern of the current component, so tokens are
      // skipped until the group closes; the '/' in "{/a}?" does not start the path by itself.
      if (is_group_open()) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (!is_group_close()) {
          index_ += increment_;
          continue;
        }
        --group_depth_;
      }
      if (auto r = step(); !r) return Unexpected(std::move(r).error());
      index_ += increment_;
    }
    // An absent port would match any port, so a pattern that names a host without one gets "", the
    // canonical form of a default port.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  Expected<void> step() {
    switch (state_) {
      case State::init:
        if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        // The scheme may itself be a pattern, such as "http{s}?", so it is compiled and tried
        // against the special schemes. With "://" three tokens are dropped and an authority
        // follows; with the colon alone one is dropped, and a scheme that is not special goes
        // straight to the path.
        if (is_protocol_suffix()) {
          auto special = protocol_matches_special_scheme();
          if (!special) return Unexpected(std::move(special).error());
          State next = State::pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = State::authority;
            skip = 3;
          } else if (*special) {
            next = State::authority;
          }
          protocol_is_special_ = *special;
          change_state(next, skip);
        }
        break;
      // A ':' settles nothing here, since it can start a password or a port. "u@h" goes back to
      // read a username at the '@'; "h:80/x" goes back to read a hostname at the '/'.
      case State::authority:
        if (is_identity_terminator()) {
          rewind_and_set_state(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_password_prefix()) {
          change_state(State::password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_identity_terminator()) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Colons within brackets are part of an IPv6 address: in "[::1]:80" the depth is back at 0
        // for the last colon, and that one starts the port.
        if (is_non_special_char(index_, U"[")) {
          ++ipv6_bracket_depth_;
        } else if (is_non_special_char(index_, U"]")) {
          --ipv6_bracket_depth_;
        } else if (is_non_special_char(index_, U":") && ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else if (is_pathname_start()) {
          // The slash is kept as the first character of the path, hence skip 0; the other
          // delimiters are dropped with skip 1.
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::port:
        if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return {};
  }

  // The text must be stored before index_ and component_start_ move, since make_component_string()
  // reads both.
  void change_state(State next, std::size_t skip) {
    if (state_ != State::init && state_ != State::authority && state_ != State::done) {
      component(state_) = make_component_string();
    }
    // Nothing is filled in on leaving init, so a relative "?q" keeps its host and path absent for
    // a base to supply. Reaching the end of the text fills in nothing either.
    if (state_ != State::init && next != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority || state_ == State::username ||
                               state_ == State::password;
      const bool before_path = before_host || state_ == State::hostname || state_ == State::port;
      // Components skipped over in the text are empty, not wildcards: "https://a.example/?q" has no path.
      if (before_host &&
          (next == State::port || next == State::pathname || next == State::search || next == State::hash) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (before_path && (next == State::search || next == State::hash) && !result_.pathname) {
        result_.pathname = protocol_is_special_ ? "/" : "";
      }
      if ((before_path || state_ == State::pathname) && next == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  // The caller must also change the state, or the same tokens would lead back to the same rewind
  // without end.
  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }

  void rewind_and_set_state(State next) {
    rewind();
    state_ = next;
  }

  std::optional<std::string>& component(State state) {
    switch (state) {
      case State::protocol:
        return result_.protocol;
      case State::username:
        return result_.username;
      case State::password:
        return result_.password;
      case State::hostname:
        return result_.hostname;
      case State::port:
        return result_.port;
      case State::pathname:
        return result_.pathname;
      case State::search:
        return result_.search;
      default:
        return result_.hash;
    }
  }

  // Past the end this gives the last token, so looking one or two tokens ahead needs no bounds
  // check.
  const Token& safe_token(std::size_t index) const { return index < tokens_.size() ? tokens_[index] : tokens_.back(); }

  // A plain occurrence of value: written as a character or an escape, not as part of a group or modifier.
  bool is_non_special_char(std::size_t index, std::u32string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != encode_utf8(value)) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }

  bool is_protocol_suffix() const { return is_non_special_char(index_, U":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_char(index_ + 1, U"/") && is_non_special_char(index_ + 2, U"/");
  }
  bool is_identity_terminator() const { return is_non_special_char(index_, U"@"); }
  bool is_password_prefix() const { return is_non_special_char(index_, U":"); }
  bool is_pathname_start() const { return is_non_special_char(index_, U"/"); }
  bool is_hash_prefix() const { return is_non_special_char(index_, U"#"); }
  // The tokenizer can report '?' as a modifier even where a query starts, so the token before it
  // decides: "/a?q" has a query, while in "/:id?" the '?' makes the group optional.
  bool is_search_prefix() const {
    if (is_non_special_char(index_, U"?")) return true;
    if (tokens_[index_].value != "?") return false;
    // A '?' right after a group is that group's modifier, not the start of a query.
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp || previous == TokenType::close ||
             previous == TokenType::asterisk);
  }
  bool is_group_open() const { return tokens_[index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[index_].type == TokenType::close; }

  // Cuts the original text by token position instead of joining token values, which would lose the
  // backslash of an escape, the colon of a name and the like.
  std::string make_component_string() const {
    const std::size_t end = tokens_[index_].index;
    const std::size_t start = safe_token(component_start_).index;
    return encode_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // Has to run before change_state(), while component_start_ and index_ still enclose the scheme.
  Expected<bool> protocol_matches_special_scheme() const {
    auto component = Component::compile(make_component_string(), canonicalize_protocol, ComponentOptions::defaults());
    if (!component) return Unexpected(std::move(component).error());
    return component->matches_special_scheme();
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  std::size_t component_start_ = 0;
  State state_ = State::init;
  int group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_is_special_ = false;
};

}  // namespace

Expected<UrlPatternInit> parse_constructor_string(std::string_view input) {
  std::u32string decoded = decode_utf8(input);
  auto tokens = tokenize(decoded, TokenizePolicy::lenient);
  if (!tokens) return Unexpected(std::move(tokens).error());
  return ConstructorStringParser(std::move(decoded), std::move(*tokens)).run();
}

}  // namespace nolva::permissions::url_pattern
