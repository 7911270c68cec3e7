#include "platform/chromium/request_router.hpp"

#include <algorithm>

#include "platform/chromium/request_interception.hpp"
#include "platform/shell/scheme_address.hpp"

namespace nolva::chromium {

RequestRouter::RequestRouter(const shell::WebViewSpec& view_spec, const std::vector<TestRoute>& test_routes,
                             shell::WebViewRef webview, MakeResponder make_responder)
    : secure_local_scheme_(view_spec.secure_local_scheme),
      webview_(std::move(webview)),
      make_responder_(std::move(make_responder)) {
  for (const auto& scheme : view_spec.schemes) {
    routes_.push_back(
        {shell::web_prefix(scheme.name, secure_local_scheme_), scheme.name, scheme.handler, scheme.screen});
  }
  for (const auto& route : test_routes) routes_.push_back({route.prefix, {}, route.handler, {}});
}

Json RequestRouter::fetch_patterns(bool first_document) const {
  // The shell's own addresses are answered here. Everything from the network reaches the page as Chromium
  // delivers it.
  Json patterns = Json::array();
  for (const auto& route : routes_)
    patterns.push_back({{"urlPattern", route.prefix + "*"}, {"requestStage", "Request"}});
  if (first_document) {
    // The first document's request goes out at once; its answer waits at its headers until the page is ready.
    // No page script has run yet, so no new page can ask for one.
    patterns.push_back({{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}});
  } else {
    // Documents pass by before they are requested, so that one for a refused new page is never sent.
    patterns.push_back({{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}});
  }
  return patterns;
}

void RequestRouter::on_request_paused(DevToolsConnection& connection, MainPage& main, const Json& params,
                                      shell::Bytes body) {
  const auto id = params.value("requestId", std::string());
  const auto& request = params.value("request", Json::object());
  const auto url = request.value("url", std::string());
  const auto route = std::find_if(routes_.begin(), routes_.end(),
                                  [&](const Route& candidate) { return url.starts_with(candidate.prefix); });
  const bool answered = params.contains("responseStatusCode") || params.contains("responseErrorReason");
  if (!main.ready() && !main.gone() && (answered || route != routes_.end()) &&
      params.value("frameId", std::string()) == main.target()) {
    main.when_ready([this, &connection, &main, params, body = std::move(body)]() mutable {
      on_request_paused(connection, main, params, std::move(body));
    });
    return;
  }
  if (answered) {
    connection.send("Fetch.continueRequest", {{"requestId", id}});
    return;
  }
  if (route == routes_.end()) {
    // A refused page's top frame has the page's own id.
    if (refused_pages_.contains(params.value("frameId", std::string()))) {
      connection.send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}});
    } else {
      connection.send("Fetch.continueRequest", {{"requestId", id}});
    }
    return;
  }
  auto web_request = web_request_head_from(request);
  if (!route->scheme.empty())
    web_request.url = shell::scheme_address(web_request.url, route->scheme, secure_local_scheme_);
  // A screened-out request stays paused unanswered; Chromium frees it with its page.
  if (route->screen && !route->screen(web_request)) return;
  web_request.body = std::move(body);
  pending_[id] = params.value("frameId", std::string());
  route->handler(webview_, std::move(web_request), make_responder_(id));
}

void RequestRouter::fulfil(DevToolsConnection& connection, const std::string& request_id,
                           const shell::WebResponse& response) {
  // Exactly once, and never for a request whose page has gone.
  if (pending_.erase(request_id) == 0) return;
  connection.send("Fetch.fulfillRequest", fulfil_parameters(request_id, response), {},
                  [&connection, request_id](Expected<Json> reply) {
                    // An answer Chromium refuses (a status or header it cannot send) must not leave the request
                    // hanging.
                    if (!reply) {
                      connection.send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Failed"}});
                    }
                  });
}

void RequestRouter::frame_gone(const std::string& frame) {
  std::erase_if(pending_, [&](const auto& entry) { return entry.second == frame; });
}

}  // namespace nolva::chromium
