/*
 * Reduces a web view's start address to the origin text that local answers carry, choosing the
 * form by scheme once the address has parsed.
 */
#include "assets/webview_origin.hpp"

#include "platform/url/url.hpp"

namespace nolva::assets {

Expected<std::string> webview_origin(std::string_view start_url, bool secure_local_scheme) {
  const auto url = url::parse(start_url);
  if (!url) return fail("the web view's start address does not parse: " + url.error().message);
  const std::string_view scheme = url->scheme();
  if (scheme == "data") return std::string("null");
  if (scheme == "http" || scheme == "https") {
    if (!url->has_host() || url->hostname().empty()) return std::string("null");
    std::string origin = std::string(scheme) + "://" + url->hostname();
    if (const auto port = url->port()) origin += ":" + std::to_string(*port);
    return origin;
  }
  return std::string(secure_local_scheme ? "https" : "http") + "://" + std::string(scheme) + ".localhost";
}

}  // namespace nolva::assets
