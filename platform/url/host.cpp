/*
 * Turns the host text of a URL into its serialised form by one of three routes. Brackets lead to
 * the IPv6 parser, and opaque hosts are only checked and escaped. Anything else is
 * percent-decoded, repaired to valid UTF-8, converted to ASCII and checked, in that order, before
 * its last label decides between domain and IPv4.
 */
#include "platform/url/host.hpp"

#include "platform/base/utf8.hpp"
#include "platform/url/idna.hpp"
#include "platform/url/ip_address.hpp"
#include "platform/url/percent_encoding.hpp"

namespace nolva::url {
namespace {

Expected<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return fail("host contains a forbidden code point");
  }
  std::string out;
  // '%' is neither forbidden here nor in this set, so escapes already present stay: "a%41" is
  // unchanged, while the bytes C3 A9 become "%C3%A9".
  append_percent_encoded(out, input, EncodeSet::c0_control);
  return out;
}

}  // namespace

bool is_forbidden_host_code_point(char c) noexcept {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

Expected<std::string> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // "[]" passes this check and fails in parse_ipv6 for having too few pieces.
    if (input.size() < 2 || input.back() != ']') return fail("IPv6 host is missing its closing bracket");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (opaque) return parse_opaque_host(input);

  // Percent-decoded bytes need not be UTF-8; they are read with replacement like any other input.
  std::string decoded = input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
  if (!utf8::is_valid(decoded)) {
    std::string repaired;
    utf8::decode(decoded, [&repaired](char32_t cp) { utf8::append(repaired, cp); });
    decoded = std::move(repaired);
  }
  auto ascii = domain_to_ascii(std::move(decoded));
  if (!ascii) return ascii;
  if (ascii->empty()) return fail("host is empty");
  // Checked after decoding because decoding can produce delimiters: "a%2Fb" becomes "a/b" and
  // fails here. Decoding runs once, so "%2541" becomes "%41" and fails on its '%'.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return fail("host contains a forbidden code point");
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace nolva::url
