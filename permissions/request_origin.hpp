#pragma once

// Where a bridge request comes from, as the permission check sees it: a local page of the application itself, or
// a remote page with its full address.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace nolva::permissions {

// The custom scheme of the application's own local pages; web views address it as http(s)://local.localhost/.
inline constexpr std::string_view kLocalPageScheme = "local";

class RequestOrigin {
 public:
  static RequestOrigin local() { return RequestOrigin(std::nullopt, true); }
  static RequestOrigin remote(url::Url page_url) { return RequestOrigin(std::move(page_url), false); }

  // Local when the page is served over http or https from "<scheme>.localhost" (any port), where <scheme> is the
  // local page scheme or one of further_local_schemes (custom schemes the application registers itself); remote
  // otherwise.
  static RequestOrigin from_page_url(const url::Url& page_url, std::span<const std::string> further_local_schemes = {});

  // The same from the address text the bridge received; an address that does not parse is a remote origin
  // without an address, which no URL pattern matches.
  static RequestOrigin from_page_url(std::string_view page_url,
                                     std::span<const std::string> further_local_schemes = {});

  [[nodiscard]] bool is_local() const noexcept { return local_; }
  [[nodiscard]] bool is_remote() const noexcept { return !local_; }
  // The page's address; present for a remote origin made from one.
  [[nodiscard]] const std::optional<url::Url>& page_url() const noexcept { return page_url_; }

 private:
  RequestOrigin(std::optional<url::Url> page_url, bool local) : page_url_(std::move(page_url)), local_(local) {}

  std::optional<url::Url> page_url_;
  bool local_;
};

}  // namespace nolva::permissions
