#include "platform/webview2/recovery_events.hpp"

#include <memory>

#include "platform/webview2/com_object.hpp"
#include "platform/webview2/creation_chain.hpp"

namespace nolva::webview2 {

Expected<void> install_recovery_events(abi::ICoreWebView2& webview, RecoveryEvents events) {
  auto shared = std::make_shared<const RecoveryEvents>(std::move(events));
  EventRegistrationToken token{};
  auto failed = make_callback<abi::ICoreWebView2ProcessFailedEventHandler>(
      [shared](abi::ICoreWebView2*, abi::ICoreWebView2ProcessFailedEventArgs* args) {
        auto kind = abi::ProcessFailedKind::unknown_process_exited;
        if (!args || FAILED(args->get_ProcessFailedKind(&kind)) || !shared->process_failed) return;
        shared->process_failed(kind);
      });
  if (HRESULT hr = webview.add_ProcessFailed(failed.get(), &token); FAILED(hr)) return webview_error(hr);

  auto completed = make_callback<abi::ICoreWebView2NavigationCompletedEventHandler>(
      [shared](abi::ICoreWebView2*, abi::ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = TRUE;
        if (!args || FAILED(args->get_IsSuccess(&success)) || success || !shared->navigation_failed) return;
        auto status = abi::WebErrorStatus::unknown;
        args->get_WebErrorStatus(&status);
        int http_status = 0;
        ComPtr<abi::ICoreWebView2NavigationCompletedEventArgs2> args2;
        if (SUCCEEDED(args->QueryInterface(abi::iid_of<abi::ICoreWebView2NavigationCompletedEventArgs2>(),
                                           args2.put_void())) &&
            args2) {
          args2->get_HttpStatusCode(&http_status);
        }
        shared->navigation_failed(status, http_status);
      });
  if (HRESULT hr = webview.add_NavigationCompleted(completed.get(), &token); FAILED(hr)) return webview_error(hr);
  return {};
}

}  // namespace nolva::webview2
