/*
 * Builds the web prefix of a custom scheme and uses it to form request filters, recognise
 * addresses and rewrite them.
 */
#include "platform/shell/scheme_address.hpp"

#include "platform/base/ascii_case.hpp"

namespace nolva::shell {

std::string web_prefix(std::string_view scheme, bool secure) {
  std::string prefix = secure ? "https://" : "http://";
  prefix += scheme;
  // The closing dot keeps scheme "ipc" from also matching a host that starts with "ipcx".
  prefix += '.';
  return prefix;
}

std::string request_filter(std::string_view scheme, bool secure) { return web_prefix(scheme, secure) + "*"; }

bool belongs_to_scheme(std::string_view address, std::string_view scheme, bool secure) {
  return starts_with_ignoring_ascii_case(address, web_prefix(scheme, secure));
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
    pos = found + prefix.size();
  }
  out.append(address.substr(pos));
  return out;
}

}  // namespace nolva::shell
