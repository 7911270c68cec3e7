/*
 * Sorts page addresses into local and remote origins by comparing the host with
 * "<scheme>.localhost" for each accepted scheme. The text overload parses first and then hands
 * over to the one taking a parsed address.
 */
#include "permissions/request_origin.hpp"

namespace nolva::permissions {
namespace {

bool is_scheme_host(std::string_view host, std::string_view scheme) {
  constexpr std::string_view kSuffix = ".localhost";
  // The exact length rules out extra labels: "local.localhost" has 5 + 10 characters, while
  // "a.local.localhost" is longer and fails.
  return host.size() == scheme.size() + kSuffix.size() && host.starts_with(scheme) && host.ends_with(kSuffix);
}

}  // namespace

RequestOrigin RequestOrigin::from_page_url(const url::Url& page_url,
                                           std::span<const std::string> further_local_schemes) {
  const std::string_view scheme = page_url.scheme();
  if (scheme == "http" || scheme == "https") {
    const std::string host = page_url.hostname();
    bool local = is_scheme_host(host, kLocalPageScheme);
    for (const std::string& custom : further_local_schemes) {
      // An empty scheme is skipped, as it would otherwise accept the bare host ".localhost".
      local = local || (!custom.empty() && is_scheme_host(host, custom));
    }
    if (local) return RequestOrigin(page_url, true);
  }
  return remote(page_url);
}

RequestOrigin RequestOrigin::from_page_url(std::string_view page_url,
                                           std::span<const std::string> further_local_schemes) {
  auto parsed = url::parse(page_url);
  if (!parsed) return RequestOrigin(std::nullopt, false);
  return from_page_url(*parsed, further_local_schemes);
}

}  // namespace nolva::permissions
