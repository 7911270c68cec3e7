/*
 * Adapts the authority's outcome to the bridge's verdict, deriving the caller's origin from the
 * page URL on each call.
 */
#include "host/command_check.hpp"

namespace nolva::host {

CommandCheck check_with(const permissions::CommandAuthority& authority) {
  return [&authority](std::string_view command, std::string_view window_label, std::string_view webview_label,
                      const url::Url& page_url) {
    auto outcome = authority.check(command, window_label, webview_label, authority.origin_of(page_url));
    using Kind = permissions::CheckOutcome::Kind;
    switch (outcome.kind) {
      case Kind::exempt:
        return CommandVerdict{CommandVerdict::Kind::exempt, {}};
      case Kind::allowed:
        return CommandVerdict{CommandVerdict::Kind::granted, {}};
      case Kind::refused:
      case Kind::not_found:
        break;
    }
    // Both refused and not_found arrive here, as would a kind the switch does not list, so the
    // fallback is a refusal.
    return CommandVerdict{CommandVerdict::Kind::refused, std::move(outcome.text)};
  };
}

}  // namespace nolva::host
