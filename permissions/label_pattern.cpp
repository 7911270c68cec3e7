#include "permissions/label_pattern.hpp"

#include <array>

#include "platform/base/utf8.hpp"

namespace nolva::permissions {
namespace {

// Values above the last code point stand for malformed bytes, so they equal nothing but themselves.
constexpr char32_t kMalformedByteBase = 0x110000;

// `length` is the number of bytes consumed. It is at least 1 even for malformed input, so loops
// that advance by it always end.
struct Decoded {
  char32_t value;
  std::size_t length;
};

// An ill-formed sequence is one character named by its first byte: it equals only an ill-formed sequence with the
// same first byte, and a wildcard or a negated set takes it.
Decoded decode_at(std::string_view text, std::size_t pos) noexcept {
  const utf8::Sequence sequence = utf8::sequence_at(text, pos);
  if (!sequence.well_formed) return {kMalformedByteBase + static_cast<unsigned char>(text[pos]), sequence.length};
  return {sequence.code_point, sequence.length};
}

// The POSIX character classes, over ASCII.
constexpr std::array<std::string_view, 12> kClassNames = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                                          "lower", "print", "punct", "space", "upper", "xdigit"};

// The case numbers are positions in kClassNames, so the two must change together. Characters
// outside ASCII, malformed bytes included, belong to no class.
bool in_class(std::size_t index, char32_t c) noexcept {
  if (c > 0x7F) return false;
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool graph = c > 0x20 && c < 0x7F;
  switch (index) {
    case 0:
      return upper || lower || digit;
    case 1:
      return upper || lower;
    case 2:
      return c == ' ' || c == '\t';
    case 3:
      return c < 0x20 || c == 0x7F;
    case 4:
      return digit;
    case 5:
      return graph;
    case 6:
      return lower;
    case 7:
      return graph || c == ' ';
    case 8:
      return graph && !(upper || lower || digit);
    case 9:
      return c == ' ' || (c >= '\t' && c <= '\r');
    case 10:
      return upper;
    case 11:
      return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default:
      return false;
  }
}

}  // namespace

bool LabelPattern::Element::accepts(char32_t c) const noexcept {
  switch (kind) {
    case Kind::literal:
      return c == literal;
    case Kind::any:
      return true;
    // matches handles a star itself before it calls accepts, so this case only completes the
    // switch.
    case Kind::star:
      return true;
    case Kind::set:
      break;
  }
  bool found = false;
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) {
      found = true;
      break;
    }
  }
  // Bit i of `classes` stands for kClassNames[i]; the twelve names fit its bits.
  for (std::size_t i = 0; !found && i < kClassNames.size(); ++i) {
    if ((classes & (1u << i)) != 0 && in_class(i, c)) found = true;
  }
  // Negation flips the result at the very end, so a negated set also accepts malformed bytes that
  // none of its ranges contain.
  return found != negated;
}

// The only failure is an unknown class name inside brackets. Other incomplete syntax, such as a
// trailing backslash or an unclosed '[', is taken literally.
Expected<LabelPattern> LabelPattern::compile(std::string_view pattern) {
  LabelPattern out;
  out.text_ = std::string(pattern);
  auto element = [](Kind kind, char32_t literal = 0) {
    Element e;
    e.kind = kind;
    e.literal = literal;
    return e;
  };
  auto literal = [&](char32_t c) { return element(Kind::literal, c); };

  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '*') {
      // A run of stars matches the same text as a single one, so it is stored once.
      if (out.elements_.empty() || out.elements_.back().kind != Kind::star) {
        out.elements_.push_back(element(Kind::star));
      }
      ++i;
      continue;
    }
    if (c == '?') {
      out.elements_.push_back(element(Kind::any));
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < pattern.size()) {
      const Decoded next = decode_at(pattern, i + 1);
      out.elements_.push_back(literal(next.value));
      i += 1 + next.length;
      continue;
    }
    if (c == '[') {
      // Try to read a bracket expression; without its closing ']' the '[' is an ordinary character.
      Element set = element(Kind::set);
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        set.negated = true;
        ++j;
      }
      bool closed = false;
      // A ']' in first place, also after '!' or '^', is a member and not the end: "[]a]" accepts
      // ']' or 'a'.
      bool first = true;
      auto read_char = [&](std::size_t& at) {
        if (pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
        const Decoded d = decode_at(pattern, at);
        at += d.length;
        return d.value;
      };
      while (j < pattern.size()) {
        if (pattern[j] == ']' && !first) {
          closed = true;
          ++j;
          break;
        }
        first = false;
        if (pattern.substr(j).starts_with("[:")) {
          const std::size_t end = pattern.find(":]", j + 2);
          // Without a closing ":]" the '[' falls through and is read as an ordinary member of the
          // set.
          if (end != std::string_view::npos) {
            const std::string_view name = pattern.substr(j + 2, end - j - 2);
            std::size_t index = 0;
            while (index < kClassNames.size() && kClassNames[index] != name) ++index;
            if (index == kClassNames.size()) {
              return fail("label pattern \"" + out.text_ + "\": unknown character class \"" + std::string(name) + "\"");
            }
            // "[:digit:]" is at index 4, so it sets the bit 1 << 4 = 16. Several classes and
            // ranges can add up in one set.
            set.classes |= static_cast<std::uint16_t>(1u << index);
            j = end + 2;
            continue;
          }
        }
        const char32_t low = read_char(j);
        char32_t high = low;
        // A '-' right before ']' is a member: "[a-]" accepts 'a' or '-'. A range written
        // backwards, such as "z-a", is stored but accepts nothing.
        if (j + 1 < pattern.size() && pattern[j] == '-' && pattern[j + 1] != ']') {
          ++j;
          high = read_char(j);
        }
        set.ranges.emplace_back(low, high);
      }
      // If the set was not closed, it is dropped and i has not moved, so the '[' becomes a literal
      // below and the text after it is read again as ordinary pattern.
      if (closed) {
        out.elements_.push_back(std::move(set));
        i = j;
        continue;
      }
    }
    const Decoded d = decode_at(pattern, i);
    out.elements_.push_back(literal(d.value));
    i += d.length;
  }
  return out;
}

bool LabelPattern::matches(std::string_view label) const noexcept {
  // Greedy walk that remembers only the last '*': on a mismatch that '*' takes one more character. Since '*' is
  // the only element of variable width, the last one is the only one worth widening.
  const std::size_t count = elements_.size();
  std::size_t p = 0;
  std::size_t t = 0;
  bool have_star = false;
  std::size_t star_p = 0;  // element after the last '*'
  std::size_t star_t = 0;  // where the text that '*' covers ends so far
  while (t < label.size()) {
    // A star first covers nothing. With "a*bc" and "abxbc" it starts at offset 1, 'b' matches but
    // 'x' is not 'c', so the star grows to offset 2 and then 3, where "bc" fits.
    if (p < count && elements_[p].kind == Kind::star) {
      have_star = true;
      star_p = ++p;
      star_t = t;
      continue;
    }
    const Decoded d = decode_at(label, t);
    if (p < count && elements_[p].accepts(d.value)) {
      ++p;
      t += d.length;
      continue;
    }
    if (!have_star) return false;
    // The star grows by a whole decoded character, so the retry does not start in the middle of
    // one.
    star_t += decode_at(label, star_t).length;
    t = star_t;
    p = star_p;
  }
  while (p < count && elements_[p].kind == Kind::star) ++p;
  // The label is used up, so only trailing stars may remain. The whole label has to match: an
  // empty pattern accepts only an empty label, while "*" accepts that as well.
  return p == count;
}

}  // namespace nolva::permissions
