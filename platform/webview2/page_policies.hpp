#pragma once

// What a page may do beyond showing itself: every navigation is allowed, new windows never open, permission
// requests go to the runtime's prompt, and a page that closes itself is told to the owner. Also where the page's
// document is replaced, for what belonged to the old one.

#include <functional>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/webview2/abi/webview2.hpp"

namespace nolva::webview2 {

struct PagePolicyEvents {
  // A main-frame navigation starts, to this address.
  std::function<void(const std::string& address)> navigation_starting;
  // A main-frame navigation committed a new document; `error_page` when it is the runtime's error page.
  std::function<void(bool error_page)> document_committed;
  // The page asked to close its window; called inside the runtime's own call.
  std::function<void()> close_requested;
};

// Installs the handlers; the value says whether the runtime took the commit signal (a runtime that refuses it
// leaves the owner to treat every navigation start as a new document).
[[nodiscard]] Expected<bool> install_page_policies(abi::ICoreWebView2& webview, PagePolicyEvents events);

}  // namespace nolva::webview2
