#include "platform/chromium/browser_session.hpp"

#include <algorithm>
#include <cmath>

#include "platform/chromium/request_interception.hpp"
#include "platform/chromium/shell_script.hpp"
#include "platform/shell/scheme_address.hpp"

namespace nolva::chromium {

namespace {

constexpr auto kBoundsPollInterval = std::chrono::milliseconds(250);
constexpr auto kShutdownWait = std::chrono::milliseconds(5000);

// A responder that is dropped unanswered leaves the request paused in Chromium (which frees it with its page)
// and tells the session to forget it.
struct RequestTicket {
  RequestTicket(std::shared_ptr<TaskQueue> queue, std::weak_ptr<BrowserSession> session, std::string request_id)
      : queue(std::move(queue)), session(std::move(session)), request_id(std::move(request_id)) {}
  RequestTicket(const RequestTicket&) = delete;
  RequestTicket& operator=(const RequestTicket&) = delete;
  std::shared_ptr<TaskQueue> queue;
  std::weak_ptr<BrowserSession> session;
  std::string request_id;
  ~RequestTicket() {
    queue->post([session = std::move(session), id = std::move(request_id)] {
      if (auto alive = session.lock()) alive->forget_request(id);
    });
  }
};

Json dark_media() { return {{"features", Json::array({{{"name", "prefers-color-scheme"}, {"value", "dark"}}})}}; }

Json auto_attach() { return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}; }

}  // namespace

Json BrowserSession::fetch_patterns(bool first_document) const {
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

std::shared_ptr<BrowserSession> BrowserSession::start(PollEventLoop& loop, BrowserProcess process, Config config,
                                                      shell::WebViewRef webview) {
  std::shared_ptr<BrowserSession> session(
      new BrowserSession(loop, std::move(process), std::move(config), std::move(webview)));
  session->begin();
  return session;
}

BrowserSession::BrowserSession(PollEventLoop& loop, BrowserProcess process, Config config, shell::WebViewRef webview)
    : loop_(loop), process_(std::move(process)), config_(std::move(config)), webview_(std::move(webview)) {
  for (const auto& scheme : config_.view_spec.schemes) {
    routes_.push_back({shell::web_prefix(scheme.name, config_.view_spec.secure_local_scheme), scheme.name,
                       scheme.handler, scheme.screen});
  }
  for (const auto& route : config_.extra_routes) routes_.push_back({route.prefix, {}, route.handler, {}});
}

BrowserSession::~BrowserSession() {
  if (bounds_timer_) loop_.cancel(bounds_timer_);
  connection_.reset();
  process_.close_pipes();
  process_.kill_group();
}

void BrowserSession::begin() {
  connection_ = std::make_unique<DevToolsConnection>(
      loop_, process_.to_browser(), process_.from_browser(),
      [this](const std::string& method, const Json& params, const std::string& session, MessageExtracts& extracts) {
        on_event(method, params, session, extracts);
      },
      [this] { on_pipe_closed(); });

  // Browser-level interception covers every frame and worker, cross-site iframes included.
  connection_->send("Fetch.enable", {{"patterns", fetch_patterns(true)}}, {}, [this](Expected<Json>) {
    fetch_ready_ = true;
    maybe_navigate();
  });
  connection_->send("Target.setDiscoverTargets", {{"discover", true}});
  // New page targets start paused, so the main page is configured before it loads and strays can be closed.
  connection_->send("Target.setAutoAttach", auto_attach());
}

void BrowserSession::on_event(const std::string& method, const Json& params, const std::string& session,
                              MessageExtracts& extracts) {
  if (method == "Fetch.requestPaused") {
    on_request_paused(params, std::move(extracts.request_body));
  } else if (method == "Runtime.bindingCalled") {
    on_binding_called(params, session, std::move(extracts.binding_payload));
  } else if (method == "Runtime.executionContextCreated") {
    const auto& context = params.value("context", Json::object());
    const auto aux = context.value("auxData", Json::object());
    frames_.context_created(session, context.value("id", 0), aux.value("frameId", std::string()),
                            context.value("origin", std::string()));
  } else if (method == "Runtime.executionContextDestroyed") {
    frames_.context_destroyed(session, params.value("executionContextId", 0));
  } else if (method == "Runtime.executionContextsCleared") {
    frames_.contexts_cleared(session);
  } else if (method == "Page.frameNavigated") {
    const auto& frame = params.value("frame", Json::object());
    frames_.frame_navigated(session, frame.value("id", std::string()), frame.value("url", std::string()));
    if (session == main_session_ && !frame.contains("parentId") && config_.view_spec.on_new_document) {
      config_.view_spec.on_new_document(webview_);
    }
  } else if (method == "Page.navigatedWithinDocument") {
    frames_.frame_navigated(session, params.value("frameId", std::string()), params.value("url", std::string()));
  } else if (method == "Page.frameDetached") {
    const auto frame = params.value("frameId", std::string());
    if (params.value("reason", std::string("remove")) == "remove") {
      frames_.frame_detached(session, frame);
      std::erase_if(pending_requests_, [&](const auto& entry) { return entry.second == frame; });
    }
  } else if (method == "Page.loadEventFired") {
    on_page_loaded(session);
  } else if (method == "Target.attachedToTarget") {
    on_attached(params, session);
  } else if (method == "Target.detachedFromTarget") {
    on_detached(params.value("sessionId", std::string()), params.value("targetId", std::string()));
  } else if (method == "Target.targetCreated") {
    on_target_created(params.value("targetInfo", Json::object()));
  } else if (method == "Target.targetDestroyed" || method == "Target.targetCrashed") {
    const auto target = params.value("targetId", std::string());
    if (method == "Target.targetDestroyed") refused_pages_.erase(target);
    if (!main_target_.empty() && target == main_target_) main_gone();
  }
}

void BrowserSession::on_attached(const Json& params, const std::string& parent) {
  const auto session = params.value("sessionId", std::string());
  const auto& info = params.value("targetInfo", Json::object());
  const auto type = info.value("type", std::string());
  const auto target = info.value("targetId", std::string());
  const bool waiting = params.value("waitingForDebugger", false);

  if (type == "page" && parent.empty()) {
    if (main_target_.empty()) {
      main_target_ = target;
      main_session_ = session;
      documents_[session] = DocumentSession{target, true};
      configure_document(session, true);
      return;
    }
    // Any other page is a new window or tab (window.open, a link or form with a new-window target, the
    // browser's own "open in new tab"): none may open. It was created paused, before its first navigation; its
    // documents are refused before they are requested, and it is closed. It must run to close: a popup shares
    // its opener's renderer, which waits while it is paused.
    refused_pages_.insert(target);
    if (waiting) connection_->send("Runtime.runIfWaitingForDebugger", Json::object(), session);
    connection_->send("Target.closeTarget", {{"targetId", target}});
    return;
  }
  if (type == "iframe") {
    documents_[session] = DocumentSession{target, false};
    configure_document(session, false);
    return;
  }
  // Workers need nothing from the shell (interception is browser-wide); browser UI targets are not ours.
  if (waiting) connection_->send("Runtime.runIfWaitingForDebugger", Json::object(), session);
  if (type != "worker" && type != "service_worker" && type != "shared_worker") {
    connection_->send("Target.detachFromTarget", {{"sessionId", session}});
  }
}

// Developer tools have no off switch in Chromium: a window of them that opens anyway (the context menu's
// Inspect) is closed as soon as it appears.
void BrowserSession::on_target_created(const Json& info) {
  if (config_.view_spec.devtools) return;
  if (info.value("url", std::string()).starts_with("devtools://")) {
    connection_->send("Target.closeTarget", {{"targetId", info.value("targetId", std::string())}});
  }
}

void BrowserSession::configure_document(const std::string& session, bool main) {
  const auto& view_spec = config_.view_spec;
  // The binding first: the first document script takes it for window.chrome.webview.
  connection_->send("Runtime.addBinding", {{"name", kShellBinding}}, session);
  connection_->send("Page.enable", Json::object(), session);
  connection_->send("Runtime.enable", Json::object(), session);
  auto add_script = [&](const std::string& source) {
    if (!source.empty()) connection_->send("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}, session);
  };
  add_script(shell_script({.block_zoom = !view_spec.zoom_control,
                           .block_devtools_keys = !view_spec.devtools,
                           .refuse_external_drops = view_spec.file_drop_handled_by_host}));
  add_script(view_spec.ipc_script);
  for (const auto& script : view_spec.init_scripts) add_script(script);
  if (view_spec.dark_theme) connection_->send("Emulation.setEmulatedMedia", dark_media(), session);
  connection_->send("Target.setAutoAttach", auto_attach(), session);

  if (main && !config_.headless) {
    connection_->send("Browser.getWindowForTarget", {{"targetId", main_target_}}, {}, [this](Expected<Json> reply) {
      if (!reply || !reply->contains("windowId")) return;
      window_id_ = (*reply)["windowId"].get<int>();
      connection_->send(
          "Browser.setWindowBounds",
          {{"windowId", *window_id_},
           {"bounds", {{"width", config_.width}, {"height", config_.height}, {"windowState", "normal"}}}});
    });
  }
  // Commands of one session run in order, so once this is answered the page is ready to load. The navigation
  // need not wait for it: the request goes out while the renderer is still busy, and only the document's answer
  // (or the shell's own, for its addresses) is held until then.
  connection_->send("Runtime.runIfWaitingForDebugger", Json::object(), session, [this, main](Expected<Json>) {
    if (!main) return;
    main_configured_ = true;
    // Before any held answer goes on, so the page's first script already meets the refusal of new pages.
    connection_->send("Fetch.enable", {{"patterns", fetch_patterns(false)}});
    for (auto& run : std::exchange(before_main_, {})) run();
  });
  if (main) maybe_navigate();
}

void BrowserSession::maybe_navigate() {
  // The main session is known once its scripts are sent (both happen in one step when it attaches).
  if (navigated_ || !fetch_ready_ || main_session_.empty() || main_closed_) return;
  navigated_ = true;
  connection_->send("Page.navigate", {{"url", config_.view_spec.start_url}}, main_session_);
}

void BrowserSession::on_detached(const std::string& session, const std::string& target) {
  for (const auto& frame : frames_.session_gone(session)) {
    std::erase_if(pending_requests_, [&](const auto& entry) { return entry.second == frame; });
  }
  std::erase_if(pending_requests_, [&](const auto& entry) { return entry.second == target; });
  documents_.erase(session);
  if (!main_session_.empty() && session == main_session_) main_gone();
}

void BrowserSession::main_gone() {
  if (main_closed_) return;
  main_closed_ = true;
  pending_requests_.clear();
  if (bounds_timer_) loop_.cancel(std::exchange(bounds_timer_, 0));
  // The close has already happened: Chromium offers no veto, so the request and its outcome arrive together.
  emit("host://close-requested", nullptr);
  emit("host://destroyed", nullptr);
  // A headless browser outlives its last page; either way the loop ends once the pipe closes.
  connection_->send("Browser.close");
}

void BrowserSession::on_pipe_closed() {
  if (!main_closed_) {
    main_closed_ = true;
    emit("host://destroyed", nullptr);
  }
  pending_requests_.clear();
  loop_.exit(0);
}

void BrowserSession::close() {
  if (connection_ && !connection_->closed()) connection_->send("Browser.close");
}

void BrowserSession::shut_down() {
  if (bounds_timer_) loop_.cancel(std::exchange(bounds_timer_, 0));
  if (connection_) {
    connection_->finish("Browser.close", std::chrono::milliseconds(kShutdownWait));
    connection_.reset();
  }
  process_.close_pipes();
  if (!process_.wait_for_exit(kShutdownWait)) process_.kill_group();
  process_.kill_group();  // helpers still in the group
}

void BrowserSession::on_request_paused(const Json& params, shell::Bytes body) {
  const auto id = params.value("requestId", std::string());
  const auto& request = params.value("request", Json::object());
  const auto url = request.value("url", std::string());
  const auto route = std::find_if(routes_.begin(), routes_.end(),
                                  [&](const Route& candidate) { return url.starts_with(candidate.prefix); });
  const bool answered = params.contains("responseStatusCode") || params.contains("responseErrorReason");
  if (!main_configured_ && (answered || route != routes_.end()) &&
      params.value("frameId", std::string()) == main_target_) {
    before_main_.push_back(
        [this, params, body = std::move(body)]() mutable { on_request_paused(params, std::move(body)); });
    return;
  }
  if (answered) {
    connection_->send("Fetch.continueRequest", {{"requestId", id}});
    return;
  }
  if (route == routes_.end()) {
    // A refused page's top frame has the page's own id.
    if (refused_pages_.contains(params.value("frameId", std::string()))) {
      connection_->send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}});
    } else {
      connection_->send("Fetch.continueRequest", {{"requestId", id}});
    }
    return;
  }
  auto web_request = web_request_head_from(request);
  if (!route->scheme.empty())
    web_request.url = shell::scheme_address(web_request.url, route->scheme, config_.view_spec.secure_local_scheme);
  // A screened-out request stays paused unanswered; Chromium frees it with its page.
  if (route->screen && !route->screen(web_request)) return;
  web_request.body = std::move(body);
  pending_requests_[id] = params.value("frameId", std::string());
  route->handler(webview_, std::move(web_request), make_responder(id));
}

shell::Responder BrowserSession::make_responder(const std::string& request_id) {
  auto ticket = std::make_shared<RequestTicket>(loop_.queue(), weak_from_this(), request_id);
  return shell::Responder([ticket = std::move(ticket)](shell::WebResponse response) {
    ticket->queue->post([session = ticket->session, id = ticket->request_id, response = std::move(response)] {
      if (auto alive = session.lock()) alive->fulfil(id, response);
    });
  });
}

void BrowserSession::fulfil(const std::string& request_id, const shell::WebResponse& response) {
  // Exactly once, and never for a request whose page has gone.
  if (pending_requests_.erase(request_id) == 0 || !connection_) return;
  connection_->send("Fetch.fulfillRequest", fulfil_parameters(request_id, response), {},
                    [this, request_id](Expected<Json> reply) {
                      // An answer Chromium refuses (a status or header it cannot send) must not leave the
                      // request hanging.
                      if (!reply) {
                        connection_->send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Failed"}});
                      }
                    });
}

void BrowserSession::on_binding_called(const Json& params, const std::string& session, std::string payload) {
  if (params.value("name", std::string()) != kShellBinding) return;
  const auto parsed = parse_binding_payload(payload);
  switch (parsed.kind) {
    case BindingKind::message: {
      if (!config_.view_spec.on_message) return;
      const auto source = frames_.address_of(session, params.value("executionContextId", 0));
      // The message is the payload after its one-letter kind; taken in place, a large one is never copied.
      payload.erase(0, payload.size() - parsed.text.size());
      config_.view_spec.on_message(webview_, source.value_or(std::string()), payload);
      return;
    }
    case BindingKind::focus:
      if (session == main_session_) emit("host://focus", nullptr);
      return;
    case BindingKind::blur:
      if (session == main_session_) emit("host://blur", nullptr);
      return;
    case BindingKind::unknown:
      return;
  }
}

void BrowserSession::on_page_loaded(const std::string& session) {
  if (session != main_session_) return;
  if (!first_load_seen_) {
    first_load_seen_ = true;
    if (!config_.headless) fit_window_to_content();
  }
  if (config_.on_page_loaded) {
    config_.on_page_loaded(frames_.frame_address(session, main_target_).value_or(std::string()));
  }
}

// Chromium sizes the whole window, its own title bar included; the web view's size is the page's viewport.
// Once a page has loaded, the frame is measured and the window grown by it and centred on the screen.
void BrowserSession::fit_window_to_content() {
  const std::string measure =
      "[outerWidth - innerWidth, outerHeight - innerHeight, screen.availLeft, screen.availTop, "
      "screen.availWidth, screen.availHeight]";
  evaluate(measure, [this](Expected<Json> value) {
    if (!value || !value->is_array() || value->size() != 6 || !window_id_) return;
    const auto number = [&](std::size_t i) { return (*value)[i].is_number() ? (*value)[i].get<int>() : 0; };
    frame_width_ = std::clamp(number(0), 0, 200);
    frame_height_ = std::clamp(number(1), 0, 200);
    const int width = config_.width + frame_width_;
    const int height = config_.height + frame_height_;
    Json bounds = {{"width", width}, {"height", height}};
    if (number(4) > 0 && number(5) > 0) {
      bounds["left"] = number(2) + (number(4) - width) / 2;
      bounds["top"] = number(3) + (number(5) - height) / 2;
    }
    connection_->send("Browser.setWindowBounds", {{"windowId", *window_id_}, {"bounds", bounds}}, {},
                      [this](Expected<Json>) { poll_window_bounds(); });
  });
}

// The protocol reports no window moves or resizes; the window's bounds are read a few times a second.
void BrowserSession::poll_window_bounds() {
  bounds_timer_ = 0;
  if (main_closed_ || !window_id_ || !connection_ || connection_->closed()) return;
  connection_->send("Browser.getWindowBounds", {{"windowId", *window_id_}}, {}, [this](Expected<Json> reply) {
    if (main_closed_) return;
    if (reply && reply->contains("bounds")) {
      const auto& bounds = (*reply)["bounds"];
      if (last_bounds_) {
        const auto changed = [&](const char* key) { return bounds.value(key, 0) != last_bounds_->value(key, 0); };
        if (changed("left") || changed("top")) {
          emit("host://move", {{"x", bounds.value("left", 0)}, {"y", bounds.value("top", 0)}});
        }
        if (changed("width") || changed("height")) {
          emit("host://resize", {{"width", bounds.value("width", 0) - frame_width_},
                                 {"height", bounds.value("height", 0) - frame_height_}});
        }
      }
      last_bounds_ = bounds;
    }
    bounds_timer_ = loop_.after(kBoundsPollInterval, [this] { poll_window_bounds(); });
  });
}

void BrowserSession::emit(const std::string& name, const Json& payload) {
  if (config_.view_spec.on_event) config_.view_spec.on_event(name, payload.dump());
}

void BrowserSession::evaluate(std::string script, EvaluationResult on_result) {
  if (!main_configured_) {
    before_main_.push_back([this, script = std::move(script), on_result = std::move(on_result)]() mutable {
      evaluate(std::move(script), std::move(on_result));
    });
    return;
  }
  if (main_closed_ || !connection_) {
    if (on_result) on_result(fail("the page has closed"));
    return;
  }
  if (!on_result) {
    connection_->send("Runtime.evaluate", {{"expression", std::move(script)}}, main_session_);
    return;
  }
  connection_->send(
      "Runtime.evaluate", {{"expression", std::move(script)}, {"awaitPromise", true}, {"returnByValue", true}},
      main_session_, [on_result = std::move(on_result)](Expected<Json> reply) {
        if (!reply) return on_result(fail(reply.error().message));
        if (const auto exception = reply->find("exceptionDetails"); exception != reply->end()) {
          const auto& thrown = exception->value("exception", Json::object());
          return on_result(fail(thrown.value("description", exception->value("text", std::string("exception")))));
        }
        const auto& result = reply->value("result", Json::object());
        on_result(result.contains("value") ? result["value"] : Json());
      });
}

}  // namespace nolva::chromium
