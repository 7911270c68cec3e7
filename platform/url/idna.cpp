#include "platform/url/idna.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/base/ascii_case.hpp"
#include "platform/base/utf8.hpp"
#include "platform/url/punycode.hpp"

namespace nolva::url {
namespace {

enum class Kind : std::uint8_t { valid, ignored, disallowed, full_stop };
// Bidi classes as in the Unicode character database.
enum class Bidi : std::uint8_t {
  L,
  R,
  AL,
  EN,
  ES,
  ET,
  AN,
  CS,
  NSM,
  BN,
  B,
  S,
  WS,
  ON,  // NOLINT
  LRE,
  LRO,
  RLE,
  RLO,
  PDF,
  LRI,
  RLI,
  FSI,
  PDI,
};
// Arabic joining types; U is non-joining.
enum class Joining : std::uint8_t { U, C, D, L, R, T };

struct Entry {
  char32_t first;
  char32_t last;
  Kind kind;
  Bidi bidi;
  Joining joining;
};

constexpr Entry kTable[] = {
#include "platform/url/idna_table.inc"
};

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
// Punycode work grows with the square of a label's length; real labels are at most 63 bytes.
constexpr std::size_t kMaxLabelCodePoints = 4096;

const Entry* find(char32_t cp) noexcept {
  const auto* it = std::upper_bound(std::begin(kTable), std::end(kTable), cp,
                                    [](char32_t value, const Entry& e) { return value < e.first; });
  if (it == std::begin(kTable)) return nullptr;
  --it;
  return cp <= it->last ? it : nullptr;
}

// Every code point of a processed label is in the table (ASCII included), so lookups here cannot miss.
Bidi bidi_of(char32_t cp) noexcept {
  const Entry* e = find(cp);
  return e ? e->bidi : Bidi::L;
}
Joining joining_of(char32_t cp) noexcept {
  const Entry* e = find(cp);
  return e ? e->joining : Joining::U;
}

// Zero-width joiners are allowed only after a virama, which is a combining mark and so never in our table; a
// non-joiner is also allowed between two letters that join towards it.
bool joiners_allowed(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == kZeroWidthJoiner) return false;
    if (label[i] != kZeroWidthNonJoiner) continue;
    std::size_t before = i;
    while (before > 0 && joining_of(label[before - 1]) == Joining::T) --before;
    if (before == 0) return false;
    const Joining left = joining_of(label[before - 1]);
    if (left != Joining::L && left != Joining::D) return false;
    std::size_t after = i + 1;
    while (after < label.size() && joining_of(label[after]) == Joining::T) ++after;
    if (after == label.size()) return false;
    const Joining right = joining_of(label[after]);
    if (right != Joining::R && right != Joining::D) return false;
  }
  return true;
}

// The bidi rule for labels of a domain that holds right-to-left text.
bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) return true;
  const Bidi first = bidi_of(label.front());
  const bool rtl = first == Bidi::R || first == Bidi::AL;
  if (!rtl && first != Bidi::L) return false;
  bool has_en = false;
  bool has_an = false;
  for (char32_t cp : label) {
    const Bidi b = bidi_of(cp);
    has_en = has_en || b == Bidi::EN;
    has_an = has_an || b == Bidi::AN;
    const bool common = b == Bidi::EN || b == Bidi::ES || b == Bidi::CS || b == Bidi::ET || b == Bidi::ON ||
                        b == Bidi::BN || b == Bidi::NSM;
    if (rtl && !(common || b == Bidi::R || b == Bidi::AL || b == Bidi::AN)) return false;
    if (!rtl && !(common || b == Bidi::L)) return false;
  }
  std::size_t end = label.size();
  while (end > 0 && bidi_of(label[end - 1]) == Bidi::NSM) --end;
  if (end == 0) return false;
  const Bidi last = bidi_of(label[end - 1]);
  if (rtl) return (last == Bidi::R || last == Bidi::AL || last == Bidi::EN || last == Bidi::AN) && !(has_en && has_an);
  return last == Bidi::L || last == Bidi::EN;
}

bool is_rtl_code_point(char32_t cp) noexcept {
  const Bidi b = bidi_of(cp);
  return b == Bidi::R || b == Bidi::AL || b == Bidi::AN;
}

bool is_ascii(std::u32string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char32_t cp) { return cp < 0x80; });
}

struct Label {
  std::u32string unicode;  // what the validity checks look at
  std::string ascii;       // what goes into the host
};

}  // namespace

Expected<std::string> domain_to_ascii(std::string domain) {
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : domain) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return domain;
  }

  // Map. A disallowed code point fails the domain whatever else it holds; one outside our table means the
  // answer depends on data we do not carry.
  std::u32string mapped;
  bool disallowed = false;
  bool unknown = false;
  utf8::decode(domain, [&](char32_t cp) {
    const Entry* e = find(ascii_lower(cp));
    if (e == nullptr) {
      unknown = true;
      return;
    }
    switch (e->kind) {
      case Kind::valid:
        mapped += ascii_lower(cp);
        break;
      case Kind::full_stop:
        mapped += U'.';
        break;
      case Kind::ignored:
        break;
      case Kind::disallowed:
        disallowed = true;
        break;
    }
  });
  if (disallowed) return fail("host contains a code point that is not allowed in domains");
  if (unknown) return fail(std::string(kNeedsMappingTable));

  // Convert and validate each label.
  std::vector<Label> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = mapped.find(U'.', start);
    const std::u32string_view text =
        std::u32string_view(mapped).substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
    if (text.size() > kMaxLabelCodePoints) return fail("host label is too long");
    Label label;
    if (text.size() >= 4 && text.substr(0, 4) == U"xn--") {
      if (!is_ascii(text)) return fail("Punycode label holds non-ASCII code points");
      const std::string encoded(text.begin() + 4, text.end());
      auto decoded = punycode_decode(encoded);
      if (!decoded || decoded->empty() || is_ascii(*decoded)) return fail("host has an invalid Punycode label");
      for (char32_t cp : *decoded) {
        const Entry* e = find(cp);
        if (e == nullptr) return fail(std::string(kNeedsMappingTable));
        if (e->kind != Kind::valid || cp == U'.') return fail("Punycode label decodes to a code point not allowed");
      }
      label.unicode = std::move(*decoded);
      label.ascii.assign(text.begin(), text.end());
    } else if (is_ascii(text)) {
      label.unicode = text;
      label.ascii.assign(text.begin(), text.end());
    } else {
      auto encoded = punycode_encode(text);
      if (!encoded) return fail("host label cannot be encoded");
      label.unicode = text;
      label.ascii = "xn--" + *encoded;
    }
    if (!joiners_allowed(label.unicode)) return fail("host has a zero-width joiner out of context");
    labels.push_back(std::move(label));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }

  const bool bidi_domain = std::any_of(labels.begin(), labels.end(), [](const Label& l) {
    return std::any_of(l.unicode.begin(), l.unicode.end(), is_rtl_code_point);
  });
  std::string out;
  for (const Label& label : labels) {
    if (bidi_domain && !satisfies_bidi_rule(label.unicode)) return fail("host breaks the bidi rule");
    if (!out.empty() || &label != &labels.front()) out += '.';
    out += label.ascii;
  }
  return out;
}

}  // namespace nolva::url
