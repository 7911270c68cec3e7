#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/chromium/browser_process.hpp"
#include "platform/chromium/devtools_connection.hpp"
#include "platform/chromium/event_loop.hpp"
#include "platform/chromium/frame_directory.hpp"
#include "platform/chromium/main_page.hpp"
#include "platform/chromium/request_router.hpp"
#include "platform/chromium/window_bounds.hpp"
#include "platform/shell/recovery_budget.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

using EvaluationResult = std::function<void(Expected<Json> value)>;

// One Chromium process showing one web view: the protocol state machine behind the Chromium shell. Everything
// runs on the loop thread; other threads reach it through posted tasks.
class BrowserSession : public std::enable_shared_from_this<BrowserSession> {
 public:
  struct Config {
    shell::WebViewSpec view_spec;
    std::vector<TestRoute> test_routes;
    bool headless = true;
    int width = 1240;
    int height = 860;
    std::function<void(const std::string& url)> on_page_loaded;
    // The page's renderer died: it is loaded again while this allows it (shared by the window's browsers).
    std::shared_ptr<shell::RecoveryBudget> reload_budget;
    // The browser ended without being asked to, with how it ended; called on the loop thread, once. Without it
    // the loop ends with 0 as for a close.
    std::function<void(const std::string& how)> on_browser_gone;
  };

  static std::shared_ptr<BrowserSession> start(PollEventLoop& loop, BrowserProcess process, Config config,
                                               shell::WebViewRef webview);
  ~BrowserSession();
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  // Main frame, in posting order. Without on_result: fire and forget.
  void evaluate(std::string script, EvaluationResult on_result);
  // Asks Chromium to close its window; the loop ends when the browser has gone.
  void close();
  // After the loop has ended: asks Chromium to close, waits a little, then kills whatever is left.
  void shut_down();

  [[nodiscard]] pid_t browser_pid() const noexcept { return process_.pid(); }
  // The address the main frame last showed; empty before its first document.
  [[nodiscard]] const std::string& shown_address() const noexcept { return main_.shown_address(); }
  // Restores the window if minimised and raises it with focus.
  void bring_to_front();

  void fulfil(const std::string& request_id, const shell::WebResponse& response);
  void forget_request(const std::string& request_id) { router_.forget(request_id); }

 private:
  BrowserSession(PollEventLoop& loop, BrowserProcess process, Config config, shell::WebViewRef webview);
  void begin();
  void on_event(const std::string& method, const Json& params, const std::string& session, MessageExtracts& extracts);
  void on_attached(const Json& params, const std::string& parent);
  void on_target_created(const Json& info);
  void on_detached(const std::string& session, const std::string& target);
  void configure_document(const std::string& session, bool main);
  void on_main_confirmed();
  void on_binding_called(const Json& params, const std::string& session, std::string payload);
  void on_page_loaded(const std::string& session);
  void navigate_once_ready();
  void main_page_closed();
  void on_renderer_crashed();
  void on_pipe_closed();
  void emit(const std::string& name, const Json& payload);
  shell::Responder make_responder(const std::string& request_id);

  PollEventLoop& loop_;
  BrowserProcess process_;
  Config config_;
  shell::WebViewRef webview_;
  std::unique_ptr<DevToolsConnection> connection_;
  MainPage main_;
  RequestRouter router_;
  std::unique_ptr<WindowBounds> bounds_;  // with the connection
  FrameDirectory frames_;
  bool interception_on_ = false;
  bool closing_ = false;  // the shell or the page asked the browser to close
};

}  // namespace nolva::chromium
