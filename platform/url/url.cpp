/*
 * Builds the composite views of a parsed address from its stored components, adding delimiters
 * only where a component has content.
 */
#include "platform/url/url.hpp"

#include "platform/url/scheme.hpp"

namespace nolva::url {

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ':' + std::to_string(*port_);
}

std::string Url::pathname() const { return path_; }

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return '?' + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return '#' + *fragment_;
}

bool Url::is_special() const noexcept { return is_special_scheme(scheme_); }

std::string Url::origin() const {
  // host() leaves out an unset port, so a default port does not appear in the origin. Schemes not
  // listed, "file" among them, fall through to "null".
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    std::string out = scheme_;
    out += "://";
    out += host();
    return out;
  }
  if (scheme_ == "blob") {
    // A blob address carries the origin of the page that made it: "blob:https://example.com/<id>".
    const auto inner = parse(path_);
    // Only http and https are accepted inside a blob address, so a nested blob gives "null" and
    // the recursion stops after one level.
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
  }
  return "null";
}

}  // namespace nolva::url
