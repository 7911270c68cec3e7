#pragma once

// The road of an intercepted request to the custom schemes: the broker registers the schemes' filters on a web
// view, hands each request to its scheme's handler and gives the runtime exactly one answer for it, from
// whichever thread the handler answers. A request the scheme's screen drops, or one whose answer cannot be set,
// is held unanswered (completing it without a response would send it on to the network) until the web view
// closes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/webview2/abi/webview2.hpp"
#include "platform/webview2/com_ptr.hpp"

namespace nolva::webview2 {

class RequestBroker : public std::enable_shared_from_this<RequestBroker> {
 public:
  // `post` runs a task on the window thread; `schemes` and `secure` are the web view's settings, which outlive the
  // broker.
  RequestBroker(std::function<void(shell::Task)> post, const std::vector<shell::SchemeRegistration>& schemes,
                bool secure);

  // Registers the request handler and the schemes' filters on a new web view of `environment`; requests are
  // handed on with `owner` as the web view they came from.
  [[nodiscard]] Expected<void> install(abi::ICoreWebView2& webview, ComPtr<abi::ICoreWebView2Environment> environment,
                                       shell::WebViewRef owner);
  // The web view closed: every request still held goes with it, unanswered; answers arriving later find nothing.
  void release_all() noexcept;

 private:
  struct PendingRequest {
    ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<abi::ICoreWebView2Deferral> deferral;
  };

  HRESULT on_requested(abi::ICoreWebView2WebResourceRequestedEventArgs* args);
  // False when the request could not be taken; `id` is then the pending number it got, or 0.
  bool take(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t& id);
  void refuse(abi::ICoreWebView2WebResourceRequestedEventArgs* args, std::uint64_t id) noexcept;
  [[nodiscard]] ComPtr<abi::ICoreWebView2WebResourceResponse> make_response(const shell::WebResponse& response);
  void answer(std::uint64_t id, const shell::WebResponse& response);

  std::function<void(shell::Task)> post_;
  const std::vector<shell::SchemeRegistration>& schemes_;
  bool secure_;
  ComPtr<abi::ICoreWebView2Environment> environment_;
  shell::WebViewRef owner_;
  // Intercepted requests waiting for their one answer, by our own number.
  std::map<std::uint64_t, PendingRequest> pending_;
  // Requests the scheme's screen dropped, which must never be answered.
  std::vector<ComPtr<abi::ICoreWebView2Deferral>> held_unanswered_;
  std::uint64_t next_request_ = 1;
};

}  // namespace nolva::webview2
