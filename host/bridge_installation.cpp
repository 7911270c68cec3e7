#include "host/bridge_installation.hpp"

#include <nlohmann/json.hpp>

namespace nolva::host {

Expected<void> install_page_bridge(shell::WebViewSpec& view_spec, std::string_view window_label,
                                   const BridgeScripts& scripts, const std::shared_ptr<PageBridge>& bridge) {
  auto init_scripts = scripts.init_scripts(window_label, view_spec.label);
  if (!init_scripts) return Unexpected(std::move(init_scripts).error());
  view_spec.init_scripts.insert(view_spec.init_scripts.begin(), init_scripts->begin(), init_scripts->end());
  view_spec.ipc_script = scripts.ipc_script();
  view_spec.on_message = [bridge](const shell::WebViewRef& webview, const std::string& source_url,
                                  const std::string& message) { bridge->handle_message(webview, source_url, message); };
  view_spec.schemes.push_back(
      {std::string(kRequestSchemeName),
       [bridge](const shell::WebViewRef& webview, shell::WebRequest request, shell::Responder respond) {
         bridge->handle_scheme_request(webview, std::move(request), std::move(respond));
       },
       [bridge](const shell::WebRequest& head) { return bridge->admits_scheme_request(head); }});
  view_spec.on_event = [bridge](const std::string& name, const std::string& json_payload) {
    // The shell names its own events; one it reports wrongly is not worth stopping for.
    (void)bridge->events().emit(name, json_payload);
  };
  view_spec.on_new_document = [bridge](const shell::WebViewRef& webview) {
    if (const auto view = webview.lock()) bridge->events().forget_listeners(*view);
  };
  return {};
}

void attach_to_bridge(PageBridge& bridge, const std::shared_ptr<shell::WebView>& webview) {
  bridge.events().attach(webview);
  // The window came first, but its events wait for the web view: before it, no page could hear them.
  (void)bridge.events().emit("host://window-created", nlohmann::json{{"label", webview->window_label()}}.dump());
  (void)bridge.events().emit("host://webview-created", nlohmann::json{{"label", webview->label()}}.dump());
}

}  // namespace nolva::host
