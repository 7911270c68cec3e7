#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/chromium/devtools_connection.hpp"
#include "platform/chromium/main_page.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

// Addresses served by a handler as they are, without a scheme's prefix rewrite. The browser tests serve the
// dashboard host this way; the product has none.
struct TestRoute {
  std::string prefix;
  shell::SchemeHandler handler;
};

// Paused requests of the whole browser: the shell's own addresses go to their handlers and are answered exactly
// once; documents of refused new pages are failed; everything else goes on as Chromium delivers it.
class RequestRouter {
 public:
  using MakeResponder = std::function<shell::Responder(const std::string& request_id)>;

  RequestRouter(const shell::WebViewSpec& view_spec, const std::vector<TestRoute>& test_routes,
                shell::WebViewRef webview, MakeResponder make_responder);

  // Interception before and after the first document: see the definition.
  [[nodiscard]] Json fetch_patterns(bool first_document) const;

  // `connection` outlives every call; the main page's requests wait until it is ready.
  void on_request_paused(DevToolsConnection& connection, MainPage& main, const Json& params, shell::Bytes body);
  void fulfil(DevToolsConnection& connection, const std::string& request_id, const shell::WebResponse& response);
  void forget(const std::string& request_id) { pending_.erase(request_id); }
  // The frame, or every frame, has gone: its requests are no longer answered.
  void frame_gone(const std::string& frame);
  void clear() { pending_.clear(); }

  // A new page that may not open: its documents are refused until it has gone.
  void refuse_page(const std::string& target) { refused_pages_.insert(target); }
  void page_destroyed(const std::string& target) { refused_pages_.erase(target); }

 private:
  struct Route {
    std::string prefix;
    std::string scheme;  // empty: no rewrite
    shell::SchemeHandler handler;
    shell::SchemeScreen screen;  // optional
  };

  std::vector<Route> routes_;
  bool secure_local_scheme_;
  shell::WebViewRef webview_;
  MakeResponder make_responder_;
  std::unordered_map<std::string, std::string> pending_;  // request id -> frame id
  std::unordered_set<std::string> refused_pages_;         // by target id
};

}  // namespace nolva::chromium
