#include "platform/webview2/page_policies.hpp"

#include <memory>

#include "platform/webview2/com_object.hpp"
#include "platform/webview2/creation_chain.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

Expected<bool> install_page_policies(abi::ICoreWebView2& webview, PagePolicyEvents events) {
  auto shared = std::make_shared<const PagePolicyEvents>(std::move(events));
  EventRegistrationToken token{};
  // No navigation is ever cancelled (nothing in the program objects to any address); the web view only hears
  // that one started, for its retries and the page's listeners.
  auto navigation = make_callback<abi::ICoreWebView2NavigationStartingEventHandler>(
      [shared](abi::ICoreWebView2*, abi::ICoreWebView2NavigationStartingEventArgs* args) {
        if (!shared->navigation_starting) return;
        CoTaskString uri;
        if (args) args->get_Uri(uri.put());
        shared->navigation_starting(uri.utf8());
      });
  if (HRESULT hr = webview.add_NavigationStarting(navigation.get(), &token); FAILED(hr)) return webview_error(hr);

  // The page's document is replaced only when a new one commits; a download, an answer without content or a
  // cancelled navigation raises no ContentLoading and leaves the page shown, listeners and all.
  auto content_loading = make_callback<abi::ICoreWebView2ContentLoadingEventHandler>(
      [shared](abi::ICoreWebView2*, abi::ICoreWebView2ContentLoadingEventArgs* args) {
        BOOL error_page = FALSE;
        if (args) args->get_IsErrorPage(&error_page);
        if (shared->document_committed) shared->document_committed(error_page != FALSE);
      });
  const bool commit_signal = SUCCEEDED(webview.add_ContentLoading(content_loading.get(), &token));

  // New windows never open: handled, with no window given.
  auto new_window = make_callback<abi::ICoreWebView2NewWindowRequestedEventHandler>(
      [](abi::ICoreWebView2*, abi::ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args ? args->put_Handled(TRUE) : E_POINTER;
      });
  if (HRESULT hr = webview.add_NewWindowRequested(new_window.get(), &token); FAILED(hr)) return webview_error(hr);

  // Permission requests keep their default state, so the runtime asks the user. The handler does nothing, but
  // its registration is checked like the other policies': the runtime's own prompt is the policy, and a runtime
  // that refuses a policy handler is not one whose defaults the program can count on.
  auto permission = make_callback<abi::ICoreWebView2PermissionRequestedEventHandler>(
      [](abi::ICoreWebView2*, abi::ICoreWebView2PermissionRequestedEventArgs*) {});
  if (HRESULT hr = webview.add_PermissionRequested(permission.get(), &token); FAILED(hr)) return webview_error(hr);

  auto close_requested =
      make_callback<abi::ICoreWebView2WindowCloseRequestedEventHandler>([shared](abi::ICoreWebView2*, IUnknown*) {
        if (shared->close_requested) shared->close_requested();
      });
  if (HRESULT hr = webview.add_WindowCloseRequested(close_requested.get(), &token); FAILED(hr)) {
    return webview_error(hr);
  }
  return commit_signal;
}

}  // namespace nolva::webview2
