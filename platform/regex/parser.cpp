/*
 * Turns the UTF-8 text of an expression into a syntax tree by recursive descent over its decoded
 * code points. disjunction() splits on '|', alternative() gathers terms, term() reads an
 * assertion, a lookahead or an atom with its quantifier, and group() leads back into
 * disjunction(). Nodes and sets are appended to a single tree and referred to by index, while the
 * reading methods share one cursor, pos_. The first failure is recorded with its position and
 * travels up as kNoNode or nullopt until run() turns it into the failed result.
 */
#include "platform/regex/parser.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/regex/input_text.hpp"

namespace nolva::regex {
namespace {

// Takes the place of a node index when reading failed; the reason is then in message_.
constexpr std::uint32_t kNoNode = 0xFFFFFFFF;
// Repeat counts beyond this are all "too large"; the program size limit refuses them.
constexpr std::uint32_t kCountCeiling = 1'000'000'000;

bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

bool is_decimal_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hexadecimal digit, so callers test the sign before they use the
// value.
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Keeps error messages in printable ASCII: other characters are spelled as code points, with four
// digits up to U+FFFF and six above, so 0xE9 gives U+00E9 and 0x1F600 gives U+01F600.
std::string printable(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "U+";
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
  return out;
}

// One member of a character class: a single unit, or a whole class escape such as \d.
struct ClassAtom {
  // Only meaningful while set is empty; class_atom() leaves it at 0 for a class escape.
  char32_t unit = 0;
  std::optional<CodePointSet> set;
};

// Serves one expression: run() moves the tree out, and neither the cursor nor the nesting counters
// are reset.
class Parser {
 public:
  Parser(std::u32string text, bool ignore_case) : text_(std::move(text)), ignore_case_(ignore_case) {}

  Expected<SyntaxTree> run() {
    const std::uint32_t root = disjunction();
    // alternative() halts only at the end, on '|' or on ')', and disjunction() consumes each '|',
    // so text left over here starts with a ')' that no group opened.
    if (root != kNoNode && pos_ < text_.size()) error("unmatched ')'");
    // The position counts code points from 0: "^*" fails at position 1, on the '*'.
    if (!message_.empty()) return fail(message_ + " at position " + std::to_string(error_position_));
    tree_.root = root;
    tree_.group_count = group_count_;
    return std::move(tree_);
  }

 private:
  // Records the first error; every caller then unwinds with kNoNode or false.
  std::uint32_t error(std::string what) {
    if (message_.empty()) {
      message_ = std::move(what);
      // Taken from pos_ at this moment, which is why some callers first move pos_ back to an
      // opening bracket, a dash or a backslash.
      error_position_ = pos_;
    }
    return kNoNode;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Gives 0 past the end, but a U+0000 in the text gives 0 as well; at_end() and has() tell the
  // two apart.
  char32_t peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : 0; }
  bool has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }

  std::uint32_t add(Node node) {
    tree_.nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
  }

  std::uint32_t add_units(CodePointSet set) {
    if (ignore_case_) set.add_ascii_case_variants();
    tree_.sets.push_back(std::move(set));
    Node node;
    node.kind = NodeKind::units;
    node.set = static_cast<std::uint32_t>(tree_.sets.size() - 1);
    return add(std::move(node));
  }

  // One item stands for itself without a wrapper, and no items become an empty node. So "a" is a
  // single units node, while "a|" is an alternation of that node and an empty one.
  std::uint32_t add_list(NodeKind kind, std::vector<std::uint32_t> items) {
    if (items.empty()) return add(Node{});
    if (items.size() == 1) return items[0];
    Node node;
    node.kind = kind;
    node.children = std::move(items);
    return add(std::move(node));
  }

  // Leaves a ')' unread, for group() to consume or run() to refuse.
  std::uint32_t disjunction() {
    std::vector<std::uint32_t> alternatives;
    for (;;) {
      const std::uint32_t item = alternative();
      if (item == kNoNode) return kNoNode;
      alternatives.push_back(item);
      if (at_end() || peek() != '|') break;
      ++pos_;
    }
    return add_list(NodeKind::alternation, std::move(alternatives));
  }

  std::uint32_t alternative() {
    std::vector<std::uint32_t> items;
    // term() relies on this check: it acts on peek() without asking whether the text has ended.
    while (!at_end() && peek() != '|' && peek() != ')') {
      const std::uint32_t item = term();
      if (item == kNoNode) return kNoNode;
      items.push_back(item);
    }
    return add_list(NodeKind::sequence, std::move(items));
  }

  bool quantifier_follows() const {
    if (at_end()) return false;
    const char32_t c = peek();
    return c == '*' || c == '+' || c == '?' || c == '{';
  }

  std::uint32_t assertion(AssertionKind kind, std::size_t length) {
    // Moving on first makes the error below point at the quantifier, not at the assertion.
    pos_ += length;
    if (quantifier_follows()) return error("nothing to repeat");
    Node node;
    node.kind = NodeKind::assertion;
    node.assertion = kind;
    return add(std::move(node));
  }

  std::uint32_t term() {
    const char32_t c = peek();
    switch (c) {
      case '^':
        return assertion(AssertionKind::input_start, 1);
      case '$':
        return assertion(AssertionKind::input_end, 1);
      case '\\':
        if (peek(1) == 'b') return assertion(AssertionKind::word_boundary, 2);
        if (peek(1) == 'B') return assertion(AssertionKind::not_word_boundary, 2);
        break;
      case '(':
        if (peek(1) == '?' && (peek(2) == '=' || peek(2) == '!')) {
          // Called directly rather than through atom(), so a lookahead never reaches quantified()
          // and a quantifier after it can be refused here.
          const std::uint32_t node = group();
          if (node != kNoNode && quantifier_follows()) return error("a lookahead cannot be repeated");
          return node;
        }
        break;
      case '*':
      case '+':
      case '?':
        return error("nothing to repeat");
      case '{':
        // Refused either way; only the wording differs. "{2}" is a whole quantifier with nothing
        // before it, "{x" is a stray brace.
        return error(braced_quantifier_at(pos_) ? "nothing to repeat" : "lone '{' (write \\{)");
      case '}':
        return error("lone '}' (write \\})");
      case ']':
        return error("lone ']' (write \\])");
      default:
        break;
    }
    const std::uint32_t item = atom();
    if (item == kNoNode) return kNoNode;
    return quantified(item);
  }

  // Whether text at `at` reads {n}, {n,} or {n,m}.
  bool braced_quantifier_at(std::size_t at) const {
    // Looks ahead without moving pos_. The first number is required and the second is not: {2,}
    // passes, {,2} does not.
    std::size_t i = at + 1;
    const auto digits = [&] {
      const std::size_t first = i;
      while (i < text_.size() && is_decimal_digit(text_[i])) ++i;
      return i > first;
    };
    if (!digits()) return false;
    if (i < text_.size() && text_[i] == ',') {
      ++i;
      digits();
    }
    return i < text_.size() && text_[i] == '}';
  }

  std::uint32_t read_count() {
    std::uint64_t value = 0;
    while (!at_end() && is_decimal_digit(peek())) {
      value = value * 10 + (peek() - '0');
      // Clamping after each digit keeps value * 10 + 9 far within 64 bits, however many digits
      // follow. The ceiling is also below kUnbounded, so a huge count is never mistaken for "no
      // limit".
      if (value > kCountCeiling) value = kCountCeiling;
      ++pos_;
    }
    return static_cast<std::uint32_t>(value);
  }

  // Takes one quantifier at most, plus a '?' that makes it lazy. In "a**" the second '*' is left
  // for term(), which reports that there is nothing to repeat.
  std::uint32_t quantified(std::uint32_t item) {
    if (!quantifier_follows()) return item;
    std::uint32_t min = 0;
    std::uint32_t max = kUnbounded;
    switch (peek()) {
      case '*':
        ++pos_;
        break;
      case '+':
        min = 1;
        ++pos_;
        break;
      case '?':
        max = 1;
        ++pos_;
        break;
      default:  // '{'
        if (!braced_quantifier_at(pos_)) return error("incomplete quantifier (write \\{ for a literal '{')");
        ++pos_;
        min = read_count();
        max = min;
        // braced_quantifier_at() has checked the shape, so only ',' or '}' can follow the first
        // number. {3} gives 3 to 3, {2,} gives 2 to kUnbounded, and {2,5} gives 2 to 5.
        if (peek() == ',') {
          ++pos_;
          max = is_decimal_digit(peek()) ? read_count() : kUnbounded;
        }
        if (min > max) return error("numbers out of order in {} quantifier");
        ++pos_;  // '}'
        break;
    }
    bool greedy = true;
    if (!at_end() && peek() == '?') {
      greedy = false;
      ++pos_;
    }
    Node node;
    node.kind = NodeKind::repeat;
    node.children = {item};
    node.min = min;
    node.max = max;
    node.greedy = greedy;
    return add(std::move(node));
  }

  std::uint32_t atom() {
    const char32_t c = peek();
    if (c == '.') {
      ++pos_;
      CodePointSet set = CodePointSet::line_terminators();
      set.negate();
      return add_units(std::move(set));
    }
    if (c == '[') return character_class();
    if (c == '(') return group();
    if (c == '\\') return atom_escape();
    // The remaining syntax characters do not get this far: alternative() stops at '|' and ')', and
    // term() handles the others. So c stands for itself.
    ++pos_;
    return add_units(CodePointSet::of(c));
  }

  std::uint32_t group() {
    const std::size_t open = pos_;
    ++pos_;  // '('
    enum class Kind { capture, plain, lookahead, negative_lookahead } kind = Kind::capture;
    if (peek() == '?') {
      const char32_t next = peek(1);
      if (next == ':') {
        kind = Kind::plain;
      } else if (next == '=') {
        kind = Kind::lookahead;
      } else if (next == '!') {
        kind = Kind::negative_lookahead;
      } else if (next == '<' && (peek(2) == '=' || peek(2) == '!')) {
        return error("lookbehind is not supported");
      } else if (next == '<') {
        return error("named groups are not supported");
      } else {
        return error("invalid group");
      }
      pos_ += 2;
    }
    // Tested before the recursion below, which is what bounds the stack: 256 open groups are
    // accepted, the 257th is refused. Error paths leave the counters raised, which does no harm
    // because an error ends the parse.
    if (++nesting_ > kMaxGroupNesting) return error("groups nested deeper than " + std::to_string(kMaxGroupNesting));
    std::uint32_t number = 0;
    if (kind == Kind::capture) {
      // Captures made inside a positive lookahead would have to come out of it, which this matcher does not do;
      // a negative lookahead never keeps its captures, so groups in one are fine.
      if (positive_lookaheads_ > 0 && negative_lookaheads_ == 0) {
        return error("capturing groups inside a lookahead are not supported (use (?:...))");
      }
      // Numbered before the body is read, so groups count by their opening parenthesis: in
      // "((a)b)" the outer group is 1 and the inner one 2.
      number = ++group_count_;
    }
    if (kind == Kind::lookahead) ++positive_lookaheads_;
    if (kind == Kind::negative_lookahead) ++negative_lookaheads_;
    const std::uint32_t body = disjunction();
    if (body == kNoNode) return kNoNode;
    if (at_end()) {
      // Blames the parenthesis that was left open rather than the end of the text. Past this block
      // the current character can only be ')', the other place where disjunction() stops.
      pos_ = open;
      return error("missing ')'");
    }
    ++pos_;  // ')'
    --nesting_;
    if (kind == Kind::lookahead) --positive_lookaheads_;
    if (kind == Kind::negative_lookahead) --negative_lookaheads_;
    // No node is needed for (?:...): the body is already one index, so a quantifier after the
    // group applies to all of it.
    if (kind == Kind::plain) return body;
    Node node;
    node.children = {body};
    if (kind == Kind::capture) {
      node.kind = NodeKind::capture;
      node.group = number;
    } else {
      node.kind = NodeKind::lookahead;
      node.negated = kind == Kind::negative_lookahead;
    }
    return add(std::move(node));
  }

  // Does not move pos_; nullopt means that c is no class escape, and both callers then try
  // character_escape(). An uppercase letter gives the complement of its lowercase set.
  std::optional<CodePointSet> class_escape_set(char32_t c) const {
    CodePointSet set;
    switch (c) {
      case 'd':
      case 'D':
        set = CodePointSet::digits();
        break;
      case 's':
      case 'S':
        set = CodePointSet::white_space();
        break;
      case 'w':
      case 'W':
        set = CodePointSet::word_characters();
        break;
      default:
        return std::nullopt;
    }
    if (c == 'D' || c == 'S' || c == 'W') set.negate();
    return set;
  }

  std::uint32_t atom_escape() {
    const std::size_t start = pos_;
    ++pos_;  // '\\'
    if (at_end()) return error("'\\' at the end of the expression");
    const char32_t c = peek();
    if (auto set = class_escape_set(c)) {
      ++pos_;
      return add_units(std::move(*set));
    }
    if (c >= '1' && c <= '9') return error("back-references are not supported");
    if (c == 'k') return error("named back-references are not supported");
    std::optional<char32_t> unit = character_escape(false);
    // Without a value there are two cases. If message_ is still empty, the escape is unknown and
    // the error goes to the backslash; otherwise character_escape() has already recorded a more
    // exact reason.
    if (!unit) {
      if (message_.empty()) {
        pos_ = start;
        error("invalid escape \\" + printable(c));
      }
      return kNoNode;
    }
    return add_units(CodePointSet::of(*unit));
  }

  // The escapes that stand for one unit, with pos_ just after the backslash. nullopt: not one of them (or an
  // error was recorded).
  std::optional<char32_t> character_escape(bool in_class) {
    const char32_t c = peek();
    switch (c) {
      case 't':
        ++pos_;
        return U'\t';
      case 'n':
        ++pos_;
        return U'\n';
      case 'v':
        ++pos_;
        return U'\v';
      case 'f':
        ++pos_;
        return U'\f';
      case 'r':
        ++pos_;
        return U'\r';
      case '0':
        if (is_decimal_digit(peek(1))) {
          error("\\0 may not be followed by a digit");
          return std::nullopt;
        }
        ++pos_;
        return U'\0';
      case 'c': {
        const char32_t letter = peek(1);
        if (!has(1) || !((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
          error("\\c must be followed by a letter");
          return std::nullopt;
        }
        pos_ += 2;
        // Keeps the low five bits, so case does not matter: 'J' is 74 and 'j' is 106, and both
        // leave 10, the line feed.
        return letter % 32;
      }
      case 'x': {
        const int high = has(1) ? hex_value(peek(1)) : -1;
        const int low = has(2) ? hex_value(peek(2)) : -1;
        if (high < 0 || low < 0) {
          error("\\x must be followed by two hexadecimal digits");
          return std::nullopt;
        }
        pos_ += 3;
        return static_cast<char32_t>(high * 16 + low);
      }
      case 'u':
        return unicode_escape();
      case 'p':
      case 'P':
        error("Unicode property escapes are not supported");
        return std::nullopt;
      case '/':
        ++pos_;
        return c;
      case '-':
        // Only a class accepts \-; elsewhere the caller reports it as an invalid escape.
        if (!in_class) return std::nullopt;
        ++pos_;
        return c;
      default:
        if (is_syntax_character(c)) {
          ++pos_;
          return c;
        }
        return std::nullopt;
    }
  }

  // Four hex digits after "\u", or "\u{...}"; pos_ is on the 'u'.
  std::optional<char32_t> four_hex_digits(std::size_t at) const {
    char32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = at + i < text_.size() ? hex_value(text_[at + i]) : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  std::optional<char32_t> unicode_escape() {
    if (peek(1) == '{') {
      std::size_t i = pos_ + 2;
      char32_t value = 0;
      bool any = false;
      while (i < text_.size() && hex_value(text_[i]) >= 0) {
        value = value * 16 + static_cast<char32_t>(hex_value(text_[i]));
        // Checked after each digit, so value is at most 0x10FFFF before the next multiplication
        // and cannot overflow 32 bits. Leading zeros are therefore accepted in any number.
        if (value > kLastCodePoint) {
          error("\\u{...} beyond U+10FFFF");
          return std::nullopt;
        }
        any = true;
        ++i;
      }
      if (!any || i >= text_.size() || text_[i] != '}') {
        error("\\u{ must be followed by hexadecimal digits and '}'");
        return std::nullopt;
      }
      pos_ = i + 1;
      return value;
    }
    const std::optional<char32_t> value = four_hex_digits(pos_ + 1);
    if (!value) {
      error("\\u must be followed by four hexadecimal digits or {code point}");
      return std::nullopt;
    }
    pos_ += 5;
    // A lead and a trail surrogate written as two escapes are one code point.
    if (*value >= 0xD800 && *value <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      const std::optional<char32_t> trail = four_hex_digits(pos_ + 2);
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
        pos_ += 6;
        return 0x10000 + ((*value - 0xD800) << 10) + (*trail - 0xDC00);
      }
    }
    return value;
  }

  std::optional<ClassAtom> class_atom() {
    const char32_t c = peek();
    if (c != '\\') {
      ++pos_;
      return ClassAtom{c, std::nullopt};
    }
    const std::size_t start = pos_;
    ++pos_;
    if (at_end()) {
      error("'\\' at the end of the expression");
      return std::nullopt;
    }
    const char32_t e = peek();
    // Inside a class \b is the backspace character; term() treats it as a word boundary outside
    // one.
    if (e == 'b') {
      ++pos_;
      return ClassAtom{U'\b', std::nullopt};
    }
    if (auto set = class_escape_set(e)) {
      ++pos_;
      return ClassAtom{0, std::move(set)};
    }
    if (std::optional<char32_t> unit = character_escape(true)) return ClassAtom{*unit, std::nullopt};
    if (message_.empty()) {
      pos_ = start;
      error("invalid escape \\" + printable(e) + " in a character class");
    }
    return std::nullopt;
  }

  // Gathers the members as ranges and builds one set from them at the end. A ']' right after the
  // opening closes the class, so "[]" has no ranges and "[^]" is the complement of that.
  std::uint32_t character_class() {
    const std::size_t open = pos_;
    ++pos_;  // '['
    bool negated = false;
    if (!at_end() && peek() == '^') {
      negated = true;
      ++pos_;
    }
    std::vector<UnitRange> ranges;
    for (;;) {
      if (at_end()) {
        pos_ = open;
        return error("missing ']'");
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      std::optional<ClassAtom> first = class_atom();
      if (!first) return kNoNode;
      // A '-' forms a range only with a member on each side. In "[a-]" it precedes ']' and is read
      // as a literal in the next round; in "[-a]" it is itself the first member.
      if (!at_end() && peek() == '-' && has(1) && peek(1) != ']') {
        const std::size_t dash = pos_;
        ++pos_;
        std::optional<ClassAtom> last = class_atom();
        if (!last) return kNoNode;
        if (first->set || last->set) {
          // The second bound has already been read, so pos_ goes back to the dash to mark the
          // range itself.
          pos_ = dash;
          return error("a class escape cannot bound a range");
        }
        if (first->unit > last->unit) {
          pos_ = dash;
          return error("range out of order in character class");
        }
        ranges.push_back({first->unit, last->unit});
        continue;
      }
      if (first->set) {
        ranges.insert(ranges.end(), first->set->ranges().begin(), first->set->ranges().end());
      } else {
        ranges.push_back({first->unit, first->unit});
      }
    }
    CodePointSet set = CodePointSet::from_ranges(std::move(ranges));
    // Folded before the complement: [^a] with ignore_case leaves out both 'a' and 'A'.
    if (ignore_case_) set.add_ascii_case_variants();
    if (negated) set.negate();
    // Stored here and not through add_units(), which would fold after the complement: with
    // ignore_case, [^a] would contain 'A', and folding would bring 'a' back in.
    tree_.sets.push_back(std::move(set));
    Node node;
    node.kind = NodeKind::units;
    node.set = static_cast<std::uint32_t>(tree_.sets.size() - 1);
    return add(std::move(node));
  }

  std::u32string text_;
  bool ignore_case_;
  // Index in text_ of the next unread code point.
  std::size_t pos_ = 0;
  std::size_t nesting_ = 0;
  // Lookaheads of each sort that are open around pos_; group() consults both before it numbers a
  // capture.
  std::size_t positive_lookaheads_ = 0;
  std::size_t negative_lookaheads_ = 0;
  std::uint32_t group_count_ = 0;
  SyntaxTree tree_;
  // Empty as long as no error was recorded; error_position_ means something only when it is not.
  std::string message_;
  std::size_t error_position_ = 0;
};

}  // namespace

// Decodes everything before parsing starts, so Parser works on whole code points. A decoding error
// is reported by byte offset, unlike Parser's own errors, which count code points.
Expected<SyntaxTree> parse_expression(std::string_view source, bool ignore_case) {
  std::u32string text;
  text.reserve(source.size());
  for (std::size_t at = 0; at < source.size();) {
    const DecodedUnit unit = decode_unit(source, at);
    if (unit.value >= kInvalidUnitBase) {
      return fail("the expression is not valid UTF-8 (byte " + std::to_string(at) + ")");
    }
    text.push_back(unit.value);
    at += unit.length;
  }
  return Parser(std::move(text), ignore_case).run();
}

}  // namespace nolva::regex
