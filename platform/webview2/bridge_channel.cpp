#include "platform/webview2/bridge_channel.hpp"

#include <string>

#include "platform/webview2/com_object.hpp"
#include "platform/webview2/creation_chain.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

Expected<void> install_bridge_channel(abi::ICoreWebView2& webview, const shell::WebViewSpec& view_spec,
                                      shell::WebViewRef owner) {
  EventRegistrationToken token{};
  auto message = make_callback<abi::ICoreWebView2WebMessageReceivedEventHandler>(
      [&view_spec, owner](abi::ICoreWebView2*, abi::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        // The owner holds the web view's settings: while it lives, so do they.
        const auto alive = owner.lock();
        if (!alive || !args || !view_spec.on_message) return S_OK;
        std::string posted;
        {
          CoTaskString text;
          // window.ipc.postMessage takes one text; anything else posted to the runtime is not ours.
          if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
          // The runtime's UTF-16 copy, twice the message, goes before the host reads the message.
          posted = text.utf8();
        }
        CoTaskString source;
        args->get_Source(source.put());
        view_spec.on_message(owner, source.utf8(), posted);
        return S_OK;
      });
  if (HRESULT hr = webview.add_WebMessageReceived(message.get(), &token); FAILED(hr)) return webview_error(hr);
  if (!view_spec.ipc_script.empty()) {
    if (HRESULT hr = webview.AddScriptToExecuteOnDocumentCreated(widen(view_spec.ipc_script).c_str(), nullptr);
        FAILED(hr)) {
      return webview_error(hr);
    }
  }
  for (const auto& script : view_spec.init_scripts) {
    if (HRESULT hr = webview.AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr); FAILED(hr)) {
      return webview_error(hr);
    }
  }
  return {};
}

}  // namespace nolva::webview2
