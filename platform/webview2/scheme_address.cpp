/*
 * Maps a custom scheme to http or https addresses and back: filter, match and rewrite all build on
 * web_prefix, so they agree only when given the same scheme and secure flag; reason_phrase
 * separately supplies status texts.
 */
#include "platform/webview2/scheme_address.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace nolva::webview2 {

std::string web_prefix(std::string_view scheme, bool secure) {
  std::string prefix = secure ? "https://" : "http://";
  prefix += scheme;
  prefix += '.';
  return prefix;
}

std::string request_filter(std::string_view scheme, bool secure) { return web_prefix(scheme, secure) + "*"; }

bool belongs_to_scheme(std::string_view address, std::string_view scheme, bool secure) {
  const auto prefix = web_prefix(scheme, secure);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // The size check must come first, since std::equal reads prefix.size() characters of the address
  // unchecked.
  return address.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), address.begin(),
                                                       [&](char a, char b) { return lower(a) == lower(b); });
}

std::string scheme_address(std::string_view address, std::string_view scheme, bool secure) {
  const auto prefix = web_prefix(scheme, secure);
  std::string replacement(scheme);
  replacement += "://";
  std::string out;
  out.reserve(address.size());
  std::size_t pos = 0;
  while (true) {
    const auto found = address.find(prefix, pos);
    if (found == std::string_view::npos) break;
    out.append(address.substr(pos, found - pos));
    out += replacement;
    // Resumes after the match in the input, so inserted text is never searched.
    pos = found + prefix.size();
  }
  out.append(address.substr(pos));
  return out;
}

std::string_view reason_phrase(int status) {
  static constexpr std::array<std::pair<int, std::string_view>, 14> kPhrases{{
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {503, "Service Unavailable"},
  }};
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return phrase;
  }
  // An unlisted status, such as 418, yields an empty phrase.
  return {};
}

}  // namespace nolva::webview2
