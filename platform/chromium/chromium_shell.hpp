#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/chromium/browser_session.hpp"
#include "platform/chromium/event_loop.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

struct ChromiumOptions {
  // Headless or a real window; by default a window when a display exists.
  std::optional<bool> headless;
  std::string browser_executable = "chromium";  // Debian's, on PATH; or a path
  // Default: the per-user data folder joined with the web view's application identifier.
  std::optional<std::string> user_data_dir;
  // Test-only addresses answered through the same interception (the browser tests' dashboard).
  std::vector<ExtraRoute> extra_routes;
  // Test-only switches added to the browser's command line (host mapping, a test certificate).
  std::vector<std::string> extra_arguments;
  // Chromium's own standard output and error; off so that a normal run writes nothing there.
  bool browser_output = false;
  // Called on the loop thread whenever the main frame has loaded, with its address.
  std::function<void(const std::string& url)> on_page_loaded;
};

// What the shell needs of a window's settings.
struct WindowGeometry {
  std::string label;
  std::string title;
  double width = 1240;
  double height = 860;
};

class ChromiumWebView final : public shell::WebView {
 public:
  ChromiumWebView(std::string label, std::string window_label, std::shared_ptr<TaskQueue> queue);

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] const std::string& window_label() const override { return window_label_; }
  void evaluate_script(std::string script) override;
  // Runs script in the main frame, awaits it when it is a promise, and hands its JSON value (or the exception's
  // text) to on_result on the loop thread. Callable from any thread.
  void evaluate_with_result(std::string script, EvaluationResult on_result);

  void attach(std::weak_ptr<BrowserSession> session) { session_ = std::move(session); }

 private:
  std::string label_;
  std::string window_label_;
  std::shared_ptr<TaskQueue> queue_;
  std::weak_ptr<BrowserSession> session_;  // read on the loop thread only
};

class ChromiumWindow final : public shell::Window {
 public:
  ChromiumWindow(WindowGeometry geometry, std::shared_ptr<TaskQueue> queue);
  [[nodiscard]] const std::string& label() const override { return geometry_.label; }
  void destroy() override;
  [[nodiscard]] const WindowGeometry& geometry() const noexcept { return geometry_; }
  void attach(std::weak_ptr<BrowserSession> session) { session_ = std::move(session); }

 private:
  WindowGeometry geometry_;
  std::shared_ptr<TaskQueue> queue_;
  std::weak_ptr<BrowserSession> session_;
};

// The window shell on Debian's Chromium: one browser process per window, driven over the DevTools pipe.
class ChromiumShell final : public shell::WindowShell {
 public:
  explicit ChromiumShell(ChromiumOptions options = {});
  ~ChromiumShell() override;

  // Runs the loop, shuts Chromium down, then ends the process with the loop's code through std::exit.
  Expected<void> run(std::function<void(shell::EventLoop&)> on_started) override;
  // The same without ending the process: returns the loop's code once Chromium has gone.
  Expected<int> run_loop(std::function<void(shell::EventLoop&)> on_started);

  Expected<std::shared_ptr<shell::Window>> create_window(const config::WindowSettings& settings,
                                                         const config::IconImage& icon) override;
  // Starting the browser is quick, so on_created runs before this returns.
  void create_webview(shell::Window& window, shell::WebViewSpec view_spec, shell::WebViewCreated on_created) override;

  std::shared_ptr<ChromiumWindow> open_window(WindowGeometry geometry);
  // The browser's process id (also its process group) once a web view exists. Loop thread.
  [[nodiscard]] std::optional<pid_t> browser_pid() const;

 private:
  Expected<std::shared_ptr<shell::WebView>> start_webview(shell::Window& window, shell::WebViewSpec view_spec);

  ChromiumOptions options_;
  std::optional<std::string> browser_path_;  // found when the loop starts; none: the runtime is missing
  std::unique_ptr<PollEventLoop> loop_;
  std::shared_ptr<BrowserSession> session_;
};

// The shell's view of the configured window.
WindowGeometry window_geometry(const config::WindowSettings& settings);

}  // namespace nolva::chromium
