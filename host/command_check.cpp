/*
 * Binds the authority by reference into a callable that turns the page URL into an origin before
 * each check.
 */
#include "host/command_check.hpp"

namespace nolva::host {

CommandCheck check_with(const permissions::CommandAuthority& authority) {
  return [&authority](std::string_view command, std::string_view window_label, std::string_view webview_label,
                      const url::Url& page_url) {
    return authority.check(command, window_label, webview_label, authority.origin_of(page_url));
  };
}

}  // namespace nolva::host
