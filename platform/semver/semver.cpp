/*
 * Reads version text into three numbers and two identifier lists, writes it back, and orders
 * versions by precedence. parse() first cuts off the part before any '-' or '+', then hands the
 * pieces to parse_number() and parse_identifiers(), and the first error ends it. The comparison
 * depends on what parsing enforces, namely non-empty identifiers and numeric pre-release
 * identifiers without leading zeros.
 */
#include "platform/semver/semver.hpp"

#include <algorithm>
#include <limits>

namespace nolva::semver {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for empty text as well, so the parsing functions refuse empty text before they ask.
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

Expected<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty()) return fail(std::string(what) + " version is empty");
  if (!all_digits(text)) return fail(std::string(what) + " version is not a decimal number");
  if (text.size() > 1 && text.front() == '0') return fail("leading zero in " + std::string(what) + " version");
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. With value at 1844674407370955161 a final 5
    // still fits, giving the 64-bit maximum, while a 6 lowers the limit to 1844674407370955160 and
    // is refused.
    if (value > (max - digit) / 10) return fail(std::string(what) + " version exceeds 64 bits");
    value = value * 10 + digit;
  }
  return value;
}

// Splits a dot-separated identifier list and checks each identifier.
Expected<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  const std::string what = pre_release ? "pre-release" : "build";
  std::vector<std::string> identifiers;
  while (true) {
    const auto dot = text.find('.');
    const auto identifier = text.substr(0, dot);
    // Also catches a dot at the start or the end and two in a row: after "a." the remaining text
    // is empty, and the next round fails here.
    if (identifier.empty()) return fail("empty " + what + " identifier");
    if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      return fail("invalid character in " + what + " identifier \"" + std::string(identifier) + "\"");
    }
    // Build identifiers may have leading zeros, so "001" passes there but not in a pre-release.
    // "0" and "0a" pass in both.
    if (pre_release && identifier.size() > 1 && identifier.front() == '0' && all_digits(identifier)) {
      return fail("leading zero in numeric pre-release identifier \"" + std::string(identifier) + "\"");
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

// Numeric identifiers rank below alphanumeric ones and compare by value; without leading zeros a longer digit
// string is the larger number, so no conversion is needed.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // Plain character order, in which uppercase sorts before lowercase: "Beta" ranks below "alpha".
  return a.compare(b) <=> 0;
}

std::string join(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const auto& identifier : identifiers) {
    // Counts on non-empty identifiers: the dot is added only once text holds something.
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

}  // namespace

Expected<Version> parse(std::string_view text) {
  if (text.empty()) return fail("empty version text");
  Version version;

  // Cut before the dots are counted, since the identifiers after it may contain dots too.
  // "1.2.3-rc.1+b.5" splits into "1.2.3" and "-rc.1+b.5".
  const auto core_end = text.find_first_of("-+");
  std::string_view core = text.substr(0, core_end);
  std::string_view rest = core_end == std::string_view::npos ? std::string_view() : text.substr(core_end);

  const auto first_dot = core.find('.');
  if (first_dot == std::string_view::npos) return fail("expected major.minor.patch");
  const auto second_dot = core.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return fail("expected major.minor.patch");
  if (core.find('.', second_dot + 1) != std::string_view::npos) return fail("more than three version numbers");

  auto major = parse_number(core.substr(0, first_dot), "major");
  if (!major) return Unexpected(std::move(major).error());
  auto minor = parse_number(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
  if (!minor) return Unexpected(std::move(minor).error());
  auto patch = parse_number(core.substr(second_dot + 1), "patch");
  if (!patch) return Unexpected(std::move(patch).error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  // Looks only at the front of rest: in "1.0.0+a-b" the cut falls on '+', so the '-' belongs to
  // the build identifier.
  if (!rest.empty() && rest.front() == '-') {
    rest.remove_prefix(1);
    const auto plus = rest.find('+');
    auto pre_release = parse_identifiers(rest.substr(0, plus), true);
    if (!pre_release) return Unexpected(std::move(pre_release).error());
    version.pre_release = std::move(*pre_release);
    // Keeps the '+' in front, so the build step below sees the same form whether or not there was
    // a pre-release.
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus);
  }
  if (!rest.empty()) {
    // Only "+" can be left here: find_first_of stopped at "-" or "+", and a pre-release ends at "+".
    rest.remove_prefix(1);
    auto build = parse_identifiers(rest, false);
    if (!build) return Unexpected(std::move(build).error());
    version.build = std::move(*build);
  }
  return version;
}

// For a parsed version this gives back the exact text, because leading zeros in the numbers were
// refused and identifiers are kept as written.
std::string Version::to_string() const {
  std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) text += '-' + join(pre_release);
  if (!build.empty()) text += '+' + join(build);
  return text;
}

// Build identifiers take no part, so 1.0.0+a and 1.0.0+b compare as equal although their fields
// differ.
std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) return b.pre_release.size() <=> a.pre_release.size();
  const auto common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) return order;
  }
  // With all shared identifiers equal, the longer list ranks higher: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace nolva::semver
