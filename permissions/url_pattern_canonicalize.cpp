#include "permissions/url_pattern_canonicalize.hpp"

#include <cstdint>

#include "platform/url/percent_encoding.hpp"
#include "platform/url/scheme.hpp"
#include "platform/url/url.hpp"

namespace nolva::permissions::url_pattern {
namespace {

void append_escaped(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Setting a component of an address first drops every tab and newline.
std::string without_tabs_and_newlines(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::string percent_encode(std::string_view value, url::EncodeSet set) {
  std::string out;
  url::append_percent_encoded(out, without_tabs_and_newlines(value), set);
  return out;
}

}  // namespace

Expected<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return fail("invalid URL pattern: \"" + std::string(value) + "\" is not a valid scheme");
  return std::string(parsed->scheme());
}

Expected<std::string> canonicalize_username(std::string_view value) {
  return percent_encode(value, url::EncodeSet::userinfo);
}

Expected<std::string> canonicalize_password(std::string_view value) {
  return percent_encode(value, url::EncodeSet::userinfo);
}

Expected<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  std::string host = without_tabs_and_newlines(value);
  // As in an address, the host ends where a path, query or fragment would begin.
  host = host.substr(0, host.find_first_of("/?#\\"));
  const auto invalid = [&] { return fail("invalid URL pattern: \"" + std::string(value) + "\" is not a valid host"); };
  // Inside an address these would start a port or end user info; in a host they are simply not allowed.
  if (host.empty() || host.find_first_of(":@") != std::string::npos) return invalid();
  auto parsed = url::parse("https://" + host + "/");
  if (!parsed) return invalid();
  return parsed->hostname();
}

Expected<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return fail("invalid URL pattern: \"" + std::string(value) + "\" is not a valid IPv6 host");
    }
    out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

Expected<std::string> canonicalize_port(std::string_view value, std::string_view protocol) {
  if (value.empty()) return std::string();
  const std::string digits = without_tabs_and_newlines(value);
  // Like setting an address's port: the leading digits count and whatever follows them is ignored.
  std::uint32_t port = 0;
  std::size_t i = 0;
  while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') {
    port = port * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    if (port > 65535) return fail("invalid URL pattern: port \"" + std::string(value) + "\" is out of range");
    ++i;
  }
  if (i == 0) return fail("invalid URL pattern: \"" + std::string(value) + "\" is not a valid port");
  if (!protocol.empty() && url::default_port(protocol) == port) return std::string();
  return std::to_string(port);
}

Expected<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A relative piece of a path is canonicalised behind "/-" so that it cannot turn into a dot segment or a host.
  std::string path = leading_slash ? std::string() : std::string("/-");
  for (char c : without_tabs_and_newlines(value)) {
    const auto byte = static_cast<unsigned char>(c);
    // '?' and '#' belong to the path here, and the parser would take them as delimiters; controls and spaces at
    // either end it would trim instead of escaping.
    if (c == '?' || c == '#' || byte <= 0x20) {
      append_escaped(path, byte);
    } else {
      path += c;
    }
  }
  auto parsed = url::parse("https://dummy.invalid" + path);
  if (!parsed) return fail("invalid URL pattern: \"" + std::string(value) + "\" is not a valid path");
  std::string out = parsed->pathname();
  if (!leading_slash) out = out.size() >= 2 ? out.substr(2) : std::string();
  return out;
}

Expected<std::string> canonicalize_opaque_pathname(std::string_view value) {
  return percent_encode(value, url::EncodeSet::c0_control);
}

Expected<std::string> canonicalize_search(std::string_view value) {
  return percent_encode(value, url::EncodeSet::special_query);
}

Expected<std::string> canonicalize_hash(std::string_view value) {
  return percent_encode(value, url::EncodeSet::fragment);
}

}  // namespace nolva::permissions::url_pattern
