#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/chromium/browser_process.hpp"
#include "platform/chromium/devtools_connection.hpp"
#include "platform/chromium/event_loop.hpp"
#include "platform/chromium/frame_directory.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

// Addresses served by a handler as they are, without a scheme's prefix rewrite. The browser tests serve the
// dashboard host this way; the product has none.
struct ExtraRoute {
  std::string prefix;
  shell::SchemeHandler handler;
};

using EvaluationResult = std::function<void(Expected<Json> value)>;

// One Chromium process showing one web view: the protocol state machine behind the Chromium shell. Everything
// runs on the loop thread; other threads reach it through posted tasks.
class BrowserSession : public std::enable_shared_from_this<BrowserSession> {
 public:
  struct Config {
    shell::WebViewSpec view_spec;
    std::vector<ExtraRoute> extra_routes;
    bool headless = true;
    int width = 1240;
    int height = 860;
    std::function<void(const std::string& url)> on_page_loaded;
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

  void fulfil(const std::string& request_id, const shell::WebResponse& response);
  void forget_request(const std::string& request_id) { pending_requests_.erase(request_id); }

 private:
  struct Route {
    std::string prefix;
    std::string scheme;  // empty: no rewrite
    shell::SchemeHandler handler;
    shell::SchemeScreen screen;  // optional
  };
  struct DocumentSession {
    std::string target;
    bool main = false;
  };

  BrowserSession(PollEventLoop& loop, BrowserProcess process, Config config, shell::WebViewRef webview);
  void begin();
  Json fetch_patterns(bool first_document) const;
  void on_event(const std::string& method, const Json& params, const std::string& session, MessageExtracts& extracts);
  void on_attached(const Json& params, const std::string& parent);
  void on_target_created(const Json& info);
  void on_detached(const std::string& session, const std::string& target);
  void configure_document(const std::string& session, bool main);
  void on_request_paused(const Json& params, shell::Bytes body);
  void on_binding_called(const Json& params, const std::string& session, std::string payload);
  void on_page_loaded(const std::string& session);
  void maybe_navigate();
  void main_gone();
  void on_pipe_closed();
  void fit_window_to_content();
  void poll_window_bounds();
  void emit(const std::string& name, const Json& payload);
  shell::Responder make_responder(const std::string& request_id);

  PollEventLoop& loop_;
  BrowserProcess process_;
  Config config_;
  shell::WebViewRef webview_;
  std::unique_ptr<DevToolsConnection> connection_;
  std::vector<Route> routes_;
  FrameDirectory frames_;
  std::unordered_map<std::string, DocumentSession> documents_;
  std::unordered_map<std::string, std::string> pending_requests_;  // request id -> frame id
  std::unordered_set<std::string> refused_pages_;                  // new pages being closed, by target id

  std::string main_target_;
  std::string main_session_;
  bool main_configured_ = false;
  bool fetch_ready_ = false;
  bool navigated_ = false;
  bool main_closed_ = false;
  bool first_load_seen_ = false;
  std::vector<std::function<void()>> before_main_;  // evaluations and the main frame's requests held until it is ready

  std::optional<int> window_id_;
  int frame_width_ = 0;  // window size minus the page's viewport: Chromium's own frame
  int frame_height_ = 0;
  std::optional<Json> last_bounds_;
  std::uint64_t bounds_timer_ = 0;
};

}  // namespace nolva::chromium
