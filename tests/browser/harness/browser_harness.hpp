#pragma once

// Runs the real Chromium shell headless on the real dashboard address for browser tests and page benchmarks.
// The dashboard host is answered by the test through the shell's own interception, so no network is used.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/chromium/chromium_shell.hpp"

namespace nolva::browser_test {

using Json = chromium::Json;
using namespace std::chrono_literals;

// What the dashboard host answers; called on the loop thread.
using DashboardSite = std::function<shell::WebResponse(const shell::WebRequest& request)>;

// The same HTML document for every address of the dashboard host; /favicon.ico gets an empty icon.
[[nodiscard]] DashboardSite serve_page(std::string html);

struct HarnessOptions {
  DashboardSite site;
  // The dashboard host from the network instead of `site`; browser_arguments then map it to a local server.
  bool dashboard_from_network = false;
  std::vector<std::string> browser_arguments;
  // The host side's hooks: scheme handlers, message handler, document scripts, event handler.
  std::function<void(shell::WebViewSpec& view_spec)> customise;
  // Opens the window and its web view on the loop in place of the harness's plain wiring (the settings' first
  // window with its base web-view settings): the product's own, say. `customise` still reaches the web view's
  // settings on their way to the shell. Calls on_open once both exist.
  using Opened = std::function<void(std::shared_ptr<shell::Window>, std::shared_ptr<shell::WebView>)>;
  std::function<Expected<void>(shell::WindowShell& shell, shell::EventLoop& loop, Opened on_open)> open;
  // Default: a fresh folder, removed when the harness stops.
  std::optional<std::filesystem::path> user_data_dir;
  std::chrono::milliseconds start_timeout = 30s;
  // A real window instead (needs a display, such as Xvfb's).
  bool headless = true;
};

class BrowserHarness {
 public:
  BrowserHarness() = default;
  ~BrowserHarness();
  BrowserHarness(const BrowserHarness&) = delete;
  BrowserHarness& operator=(const BrowserHarness&) = delete;

  // Starts the shell with the application's real settings and waits until the dashboard page has loaded.
  Expected<void> start(HarnessOptions options);
  // Evaluates script in the page's main frame; a promise is awaited. Returns its JSON value.
  Expected<Json> evaluate(const std::string& script, std::chrono::milliseconds timeout = 15s);
  // Runs action, then waits for the main frame's next load; returns the loaded address.
  Expected<std::string> load_after(const std::function<void()>& action, std::chrono::milliseconds timeout = 15s);
  // Closes the window as the user would; the loop then ends by itself.
  void close_window();
  // Ends the loop, shuts Chromium down and kills what is left of its process group. Idempotent.
  void stop();

  [[nodiscard]] const std::string& start_url() const noexcept { return start_url_; }
  [[nodiscard]] const std::filesystem::path& user_data_dir() const noexcept { return user_data_dir_; }
  [[nodiscard]] std::shared_ptr<chromium::ChromiumWebView> webview() const { return webview_; }
  // The browser's process group while it runs; -1 before.
  [[nodiscard]] pid_t browser_process_group() const noexcept { return browser_group_; }
  // The browser the shell runs now (another one once a lost browser has been replaced); none once it has gone.
  [[nodiscard]] std::optional<pid_t> current_browser_pid();
  // The loop's exit code once it has ended by itself (the window closed).
  [[nodiscard]] std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  void on_loaded(const std::string& url);

  std::unique_ptr<chromium::ChromiumShell> shell_;
  std::thread runner_;
  std::string start_url_;
  std::filesystem::path user_data_dir_;
  bool remove_user_data_dir_ = false;
  std::shared_ptr<chromium::ChromiumWebView> webview_;
  std::shared_ptr<shell::Window> window_;
  pid_t browser_group_ = -1;

  std::mutex mutex_;
  std::condition_variable changed_;
  shell::EventLoop* loop_ = nullptr;
  int loads_ = 0;
  std::string last_loaded_;
  std::optional<int> exit_code_;
};

}  // namespace nolva::browser_test
