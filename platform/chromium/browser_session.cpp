#include "platform/chromium/browser_session.hpp"

#include "platform/chromium/webview_parity_script.hpp"

namespace nolva::chromium {

namespace {

constexpr auto kBrowserEndWait = std::chrono::seconds(15);

constexpr auto kShutdownWait = std::chrono::milliseconds(5000);

// A responder that is dropped unanswered leaves the request paused in Chromium (which frees it with its page)
// and tells the session to forget it.
struct RequestTicket {
  RequestTicket(std::shared_ptr<TaskQueue> queue, std::weak_ptr<BrowserSession> session, std::string request_id)
      : queue(std::move(queue)), session(std::move(session)), request_id(std::move(request_id)) {}
  // The destructor reports the request as dropped, so a copied ticket would report it more than
  // once.
  RequestTicket(const RequestTicket&) = delete;
  RequestTicket& operator=(const RequestTicket&) = delete;
  std::shared_ptr<TaskQueue> queue;
  // Weak, so that a responder someone holds on to does not keep the session alive.
  std::weak_ptr<BrowserSession> session;
  std::string request_id;
  // Posts instead of calling the session directly, so the work runs from the queue wherever the
  // last responder copy is dropped. An answered ticket ends here too, after its answer has been
  // posted.
  ~RequestTicket() {
    queue->post([session = std::move(session), id = std::move(request_id)] {
      if (auto alive = session.lock()) alive->forget_request(id);
    });
  }
};

Json dark_media() { return {{"features", Json::array({{{"name", "prefers-color-scheme"}, {"value", "dark"}}})}}; }

// Flattened sessions share the one pipe and are told apart by session id. A target that starts
// paused stays so until Runtime.runIfWaitingForDebugger is sent to it.
Json auto_attach() { return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}; }

}  // namespace

std::shared_ptr<BrowserSession> BrowserSession::start(PollEventLoop& loop, BrowserProcess process, Config config,
                                                      shell::WebViewRef webview) {
  std::shared_ptr<BrowserSession> session(
      new BrowserSession(loop, std::move(process), std::move(config), std::move(webview)));
  // Kept out of the constructor because weak_from_this, which make_responder uses, works only once
  // a shared_ptr owns the session.
  session->begin();
  return session;
}

BrowserSession::BrowserSession(PollEventLoop& loop, BrowserProcess process, Config config, shell::WebViewRef webview)
    : loop_(loop),
      process_(std::move(process)),
      config_(std::move(config)),
      webview_(std::move(webview)),
      router_(config_.view_spec, config_.test_routes, webview_,
              [this](const std::string& request_id) { return make_responder(request_id); }) {}

BrowserSession::~BrowserSession() {
  bounds_.reset();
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
  bounds_ =
      std::make_unique<WindowBounds>(loop_, *connection_, config_.width, config_.height,
                                     [this](const std::string& name, const Json& payload) { emit(name, payload); });

  // Browser-level interception covers every frame and worker, cross-site iframes included.
  connection_->send("Fetch.enable", {{"patterns", router_.fetch_patterns(true)}}, {}, [this](Expected<Json>) {
    interception_on_ = true;
    navigate_once_ready();
  });
  connection_->send("Target.setDiscoverTargets", {{"discover", true}});
  // New page targets start paused, so the main page is configured before it loads and strays can be closed.
  connection_->send("Target.setAutoAttach", auto_attach());
}

void BrowserSession::on_event(const std::string& method, const Json& params, const std::string& session,
                              MessageExtracts& extracts) {
  if (method == "Fetch.requestPaused") {
    router_.on_request_paused(*connection_, main_, params, std::move(extracts.request_body));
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
    const auto url = frame.value("url", std::string());
    frames_.frame_navigated(session, frame.value("id", std::string()), url);
    if (main_.is_session(session) && !frame.contains("parentId")) {
      main_.committed(url);
      if (config_.view_spec.on_new_document) config_.view_spec.on_new_document(webview_);
    }
  } else if (method == "Page.navigatedWithinDocument") {
    const auto url = params.value("url", std::string());
    frames_.frame_navigated(session, params.value("frameId", std::string()), url);
    if (main_.is_session(session) && params.value("frameId", std::string()) == main_.target()) main_.committed(url);
  } else if (method == "Page.frameDetached") {
    const auto frame = params.value("frameId", std::string());
    if (params.value("reason", std::string("remove")) == "remove") {
      frames_.frame_detached(session, frame);
      router_.frame_gone(frame);
    }
  } else if (method == "Page.loadEventFired") {
    on_page_loaded(session);
  } else if (method == "Target.attachedToTarget") {
    on_attached(params, session);
  } else if (method == "Target.detachedFromTarget") {
    on_detached(params.value("sessionId", std::string()), params.value("targetId", std::string()));
  } else if (method == "Target.targetCreated") {
    on_target_created(params.value("targetInfo", Json::object()));
  } else if (method == "Target.targetDestroyed") {
    const auto target = params.value("targetId", std::string());
    router_.page_destroyed(target);
    if (main_.is_target(target)) main_page_closed();
  } else if (method == "Target.targetCrashed") {
    // The page's renderer died; the page and its window are still there, showing Chromium's crash page.
    if (main_.is_target(params.value("targetId", std::string()))) on_renderer_crashed();
  }
}

void BrowserSession::on_attached(const Json& params, const std::string& parent) {
  const auto session = params.value("sessionId", std::string());
  const auto& info = params.value("targetInfo", Json::object());
  const auto type = info.value("type", std::string());
  const auto target = info.value("targetId", std::string());
  const bool waiting = params.value("waitingForDebugger", false);

  if (type == "page" && parent.empty()) {
    if (main_.attach(target, session)) {
      configure_document(session, true);
      return;
    }
    // Any other page is a new window or tab (window.open, a link or form with a new-window target, the
    // browser's own "open in new tab"): none may open. It was created paused, before its first navigation; its
    // documents are refused before they are requested, and it is closed. It must run to close: a popup shares
    // its opener's renderer, which waits while it is paused.
    router_.refuse_page(target);
    if (waiting) connection_->send("Runtime.runIfWaitingForDebugger", Json::object(), session);
    connection_->send("Target.closeTarget", {{"targetId", target}});
    return;
  }
  if (type == "iframe") {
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
  add_script(webview_parity_script({.block_zoom = !view_spec.zoom_control,
                                    .block_devtools_keys = !view_spec.devtools,
                                    .refuse_external_drops = view_spec.file_drop_handled_by_host}));
  add_script(view_spec.ipc_script);
  for (const auto& script : view_spec.init_scripts) add_script(script);
  if (view_spec.dark_theme) connection_->send("Emulation.setEmulatedMedia", dark_media(), session);
  connection_->send("Target.setAutoAttach", auto_attach(), session);

  if (main && !config_.headless) bounds_->find_window(main_.target());
  // Commands of one session run in order, so once this is answered the page is ready to load. The navigation
  // need not wait for it: the request goes out while the renderer is still busy, and only the document's answer
  // (or the shell's own, for its addresses) is held until then.
  connection_->send("Runtime.runIfWaitingForDebugger", Json::object(), session, [this, main](Expected<Json>) {
    if (main) on_main_confirmed();
  });
  if (main) navigate_once_ready();
}

void BrowserSession::on_main_confirmed() {
  auto held = main_.confirm();
  // Before any held answer goes on, so the page's first script already meets the refusal of new pages.
  connection_->send("Fetch.enable", {{"patterns", router_.fetch_patterns(false)}});
  for (auto& run : held) run();
}

void BrowserSession::navigate_once_ready() {
  // The main session is known once its scripts are sent (both happen in one step when it attaches).
  if (!main_.may_navigate(interception_on_)) return;
  main_.navigated();
  connection_->send("Page.navigate", {{"url", config_.view_spec.start_url}}, main_.session());
}

void BrowserSession::on_detached(const std::string& session, const std::string& target) {
  for (const auto& frame : frames_.session_gone(session)) router_.frame_gone(frame);
  router_.frame_gone(target);
  if (main_.is_session(session)) main_page_closed();
}

void BrowserSession::main_page_closed() {
  if (!main_.leave()) return;
  router_.clear();
  bounds_->stop();
  // The close has already happened: Chromium offers no veto, so the request and its outcome arrive together.
  emit("host://close-requested", nullptr);
  emit("host://destroyed", nullptr);
  // A headless browser outlives its last page; either way the loop ends once the pipe closes.
  closing_ = true;
  connection_->send("Browser.close");
}

void BrowserSession::on_renderer_crashed() {
  if (main_.gone() || !main_.ready()) return;
  if (!config_.reload_budget || !config_.reload_budget->try_spend(shell::RecoveryBudget::Clock::now())) return;
  const auto& shown = main_.shown_address();
  // A navigation, not a reload: the crash page has no history entry of the document to reload.
  connection_->send("Page.navigate", {{"url", shown.empty() ? config_.view_spec.start_url : shown}}, main_.session());
}

void BrowserSession::on_pipe_closed() {
  router_.clear();
  bounds_->stop();
  // A browser that closes its pipe is on its way out; how it ends decides what follows, so its end is waited
  // for. A quitting browser can take seconds on a busy machine (a crashed or killed one is gone already): a
  // shorter wait would take an orderly quit, still under way, for a browser gone by itself and start another.
  if (!closing_ && config_.on_browser_gone) {
    process_.close_pipes();
    process_.wait_for_exit(kBrowserEndWait);
  }
  // A browser that quit in order was asked to by someone (its window closed before the page was seen going, a
  // termination request): an end like a close.
  if (closing_ || !config_.on_browser_gone || process_.ended_cleanly()) {
    if (main_.leave()) emit("host://destroyed", nullptr);
    loop_.exit(0);
    return;
  }
  // The browser went by itself: how it ended is the report's, and the shell decides what comes next. The window
  // is not destroyed, so no event says so.
  main_.leave();
  config_.on_browser_gone(process_.describe_end());
}

void BrowserSession::close() {
  closing_ = true;
  if (connection_ && !connection_->closed()) connection_->send("Browser.close");
}

void BrowserSession::bring_to_front() {
  if (!connection_ || connection_->closed() || !main_.known() || main_.gone()) return;
  const auto session = main_.session();
  const auto target = main_.target();
  connection_->send(
      "Browser.getWindowForTarget", {{"targetId", target}}, {}, [this, session, target](Expected<Json> reply) {
        const auto activate = [this, session, target] {
          connection_->send("Page.bringToFront", Json::object(), session);
          connection_->send("Target.activateTarget", {{"targetId", target}});
        };
        if (!reply || !reply->contains("windowId")) return activate();
        const int window = (*reply)["windowId"].get<int>();
        // Only a minimised window changes state; a maximised or full-screen one stays as it is.
        if (reply->value("bounds", Json::object()).value("windowState", std::string()) == "minimized") {
          connection_->send("Browser.setWindowBounds", {{"windowId", window}, {"bounds", {{"windowState", "normal"}}}},
                            {}, [activate](Expected<Json>) { activate(); });
        } else {
          activate();
        }
      });
}

void BrowserSession::shut_down() {
  closing_ = true;
  if (bounds_) bounds_->stop();
  if (connection_) {
    connection_->finish("Browser.close", std::chrono::milliseconds(kShutdownWait));
    bounds_.reset();
    connection_.reset();
  }
  process_.close_pipes();
  if (!process_.wait_for_exit(kShutdownWait)) process_.kill_group();
  process_.kill_group();  // helpers still in the group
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
  if (!connection_) return;
  router_.fulfil(*connection_, request_id, response);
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
      if (main_.is_session(session)) emit("host://focus", nullptr);
      return;
    case BindingKind::blur:
      if (main_.is_session(session)) emit("host://blur", nullptr);
      return;
    case BindingKind::unknown:
      return;
  }
}

void BrowserSession::on_page_loaded(const std::string& session) {
  if (!main_.is_session(session)) return;
  // Once a page has loaded, the frame is measured and the window grown by it and centred on the screen.
  if (main_.first_load() && !config_.headless) {
    bounds_->fit_to_content(
        [this](std::string script, EvaluationResult on_result) { evaluate(std::move(script), std::move(on_result)); });
  }
  if (config_.on_page_loaded) {
    config_.on_page_loaded(frames_.frame_address(session, main_.target()).value_or(std::string()));
  }
}

void BrowserSession::emit(const std::string& name, const Json& payload) {
  // The payload travels as JSON text, so events without data carry "null".
  if (config_.view_spec.on_event) config_.view_spec.on_event(name, payload.dump());
}

void BrowserSession::evaluate(std::string script, EvaluationResult on_result) {
  if (!main_.ready() && !main_.gone()) {
    main_.when_ready([this, script = std::move(script), on_result = std::move(on_result)]() mutable {
      evaluate(std::move(script), std::move(on_result));
    });
    return;
  }
  if (main_.gone() || !connection_) {
    if (on_result) on_result(fail("the page has closed"));
    return;
  }
  if (!on_result) {
    connection_->send("Runtime.evaluate", {{"expression", std::move(script)}}, main_.session());
    return;
  }
  connection_->send(
      "Runtime.evaluate", {{"expression", std::move(script)}, {"awaitPromise", true}, {"returnByValue", true}},
      main_.session(), [on_result = std::move(on_result)](Expected<Json> reply) {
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
