#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/chromium/browser_session.hpp"
#include "platform/chromium/data_folder_claim.hpp"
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
  std::vector<TestRoute> test_routes;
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

// The browser session a window and its web view show now. A browser that went away is replaced by a new
// session, so the objects the host holds stay the same. Read and written on the loop thread only.
struct SessionLink {
  std::weak_ptr<BrowserSession> session;
};

class ChromiumWebView final : public shell::WebView {
 public:
  ChromiumWebView(std::string label, std::string window_label, std::shared_ptr<TaskQueue> queue,
                  std::shared_ptr<SessionLink> link);

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] const std::string& window_label() const override { return window_label_; }
  void evaluate_script(std::string script) override;
  // Runs script in the main frame, awaits it when it is a promise, and hands its JSON value (or the exception's
  // text) to on_result on the loop thread. Callable from any thread.
  void evaluate_with_result(std::string script, EvaluationResult on_result);

 private:
  std::string label_;
  std::string window_label_;
  std::shared_ptr<TaskQueue> queue_;
  std::shared_ptr<const SessionLink> link_;
};

class ChromiumWindow final : public shell::Window {
 public:
  ChromiumWindow(WindowGeometry geometry, std::shared_ptr<TaskQueue> queue);
  [[nodiscard]] const std::string& label() const override { return geometry_.label; }
  void destroy() override;
  [[nodiscard]] const WindowGeometry& geometry() const noexcept { return geometry_; }
  [[nodiscard]] const std::shared_ptr<SessionLink>& link() const noexcept { return link_; }

 private:
  WindowGeometry geometry_;
  std::shared_ptr<TaskQueue> queue_;
  std::shared_ptr<SessionLink> link_ = std::make_shared<SessionLink>();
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

  // Creates the data folder if missing, checks it is a writable folder, and makes this run its one program; false
  // when another run holds it (which has been asked to bring its window to the front).
  Expected<bool> claim_data_folder(const shell::WebViewSpec& view_spec) override;

  std::shared_ptr<ChromiumWindow> open_window(WindowGeometry geometry);
  // The browser's process id (also its process group) once a web view exists. Loop thread.
  [[nodiscard]] std::optional<pid_t> browser_pid() const;

 private:
  // What a browser for the one web view is started from, again when one went away.
  struct Browser {
    std::string data_folder;
    std::vector<std::string> arguments;
    BrowserSession::Config config;
    std::shared_ptr<ChromiumWebView> webview;
    std::shared_ptr<SessionLink> link;
    shell::WebViewLost on_lost;
    shell::RecoveryBudget recreations = shell::webview_recreation_budget();
  };

  Expected<std::shared_ptr<shell::WebView>> start_webview(shell::Window& window, shell::WebViewSpec view_spec);
  Expected<void> start_browser(std::string start_url);
  void on_browser_gone(const std::string& how);
  void lose_webview(const std::string& why);
  void bring_to_front();

  ChromiumOptions options_;
  std::optional<std::string> browser_path_;  // found when the loop starts; none: the runtime is missing
  std::unique_ptr<PollEventLoop> loop_;
  std::unique_ptr<DataFolderClaim> claim_;
  std::optional<Browser> browser_;
  std::shared_ptr<BrowserSession> session_;
};

// The folder a web view keeps its profile in: the options' own, else the web view's configured one, else the per-user
// folder for the application identifier. Never none: Chromium must not fall back to a folder of its own choosing.
[[nodiscard]] Expected<std::string> resolve_data_folder(const ChromiumOptions& options,
                                                        const shell::WebViewSpec& view_spec);

// The shell's view of the configured window.
WindowGeometry window_geometry_of(const config::WindowSettings& settings);

}  // namespace nolva::chromium
