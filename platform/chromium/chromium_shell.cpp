#include "platform/chromium/chromium_shell.hpp"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "platform/chromium/launch_arguments.hpp"

namespace nolva::chromium {

namespace {
constexpr char kRuntimeMissing[] = "Could not find the webview runtime, make sure it is installed";

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int to_pixels(double logical) {
  if (!std::isfinite(logical) || logical < 1) return 1;
  return logical > 100000 ? 100000 : static_cast<int>(std::lround(logical));
}
}  // namespace

ChromiumWebView::ChromiumWebView(std::string label, std::string window_label, std::shared_ptr<TaskQueue> queue)
    : label_(std::move(label)), window_label_(std::move(window_label)), queue_(std::move(queue)) {}

void ChromiumWebView::evaluate_script(std::string script) { evaluate_with_result(std::move(script), {}); }

void ChromiumWebView::evaluate_with_result(std::string script, EvaluationResult on_result) {
  // session_ is set once, on the loop thread, before the web view is handed out; the session itself is only
  // touched on the loop thread.
  queue_->post([session = session_, script = std::move(script), on_result = std::move(on_result)]() mutable {
    if (auto alive = session.lock()) {
      alive->evaluate(std::move(script), std::move(on_result));
    } else if (on_result) {
      on_result(fail("the web view has closed"));
    }
  });
}

ChromiumWindow::ChromiumWindow(WindowGeometry geometry, std::shared_ptr<TaskQueue> queue)
    : geometry_(std::move(geometry)), queue_(std::move(queue)) {}

void ChromiumWindow::destroy() {
  queue_->post([session = session_] {
    if (auto alive = session.lock()) alive->close();
  });
}

ChromiumShell::ChromiumShell(ChromiumOptions options) : options_(std::move(options)) {
#ifdef __GLIBC__
  // A page's large request passes through buffers of many MiB. With a fixed threshold they always come from, and
  // go back to, the system; the allocator's own would rise after the first one and keep the next ones resident.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

ChromiumShell::~ChromiumShell() {
  session_.reset();  // kills the browser's process group if it is still there
  loop_.reset();
}

Expected<int> ChromiumShell::run_loop(std::function<void(shell::EventLoop&)> on_started) {
  if (loop_) return fail("the event loop has already run");
  // A write to a pipe whose reader has gone must be an error to handle, not a signal that ends the process.
  ::signal(SIGPIPE, SIG_IGN);
  browser_path_ = locate_browser(options_.browser_executable);
  loop_ = std::make_unique<PollEventLoop>();
  loop_->post([this, on_started = std::move(on_started)] {
    if (on_started) on_started(*loop_);
  });
  const int code = loop_->run();
  if (session_) session_->shut_down();
  loop_->stop_pool();  // no task of the pool may outlive what it reaches
  session_.reset();
  return code;
}

Expected<void> ChromiumShell::run(std::function<void(shell::EventLoop&)> on_started) {
  auto code = run_loop(std::move(on_started));
  if (!code) return Unexpected(std::move(code).error());
  // Chromium has gone and the pool's threads are joined, so the orderly exit (stdio flushed, static objects
  // destroyed) is safe.
  const int exit_code = *code;
  session_.reset();
  loop_.reset();
  std::exit(exit_code);
}

std::shared_ptr<ChromiumWindow> ChromiumShell::open_window(WindowGeometry geometry) {
  return std::make_shared<ChromiumWindow>(std::move(geometry), loop_->queue());
}

std::optional<pid_t> ChromiumShell::browser_pid() const {
  if (!session_) return std::nullopt;
  return session_->browser_pid();
}

Expected<std::shared_ptr<shell::Window>> ChromiumShell::create_window(const config::WindowSettings& settings,
                                                                      const config::IconImage&) {
  if (!loop_) return fail("failed to create window");
  // Chromium's window appears with the web view: it needs the data folder, which comes with the web view.
  return std::shared_ptr<shell::Window>(open_window(window_geometry(settings)));
}

void ChromiumShell::create_webview(shell::Window& window, shell::WebViewSpec view_spec,
                                   shell::WebViewCreated on_created) {
  on_created(start_webview(window, std::move(view_spec)));
}

Expected<std::shared_ptr<shell::WebView>> ChromiumShell::start_webview(shell::Window& window,
                                                                       shell::WebViewSpec view_spec) {
  if (!browser_path_) return fail(kRuntimeMissing);
  auto* chromium_window = dynamic_cast<ChromiumWindow*>(&window);
  if (!chromium_window || !loop_) return fail("failed to create webview: the window does not belong to this shell");
  if (session_) return fail("failed to create webview: this shell shows one web view");
  const auto& geometry = chromium_window->geometry();

  LaunchSettings launch;
  launch.headless = options_.headless.value_or(!display_available());
  if (options_.user_data_dir) {
    launch.user_data_dir = *options_.user_data_dir;
  } else if (view_spec.data_directory) {
    launch.user_data_dir = *view_spec.data_directory;
  } else if (auto folder = default_user_data_dir(view_spec.app_identifier)) {
    launch.user_data_dir = *folder;
  }  // else Chromium's own default location, as the product does when the known folder is unknown
  launch.window_title = geometry.title;
  launch.width = to_pixels(geometry.width);
  launch.height = to_pixels(geometry.height);
  launch.no_sandbox = ::geteuid() == 0;
  launch.dark = view_spec.dark_theme;
  launch.user_agent = view_spec.user_agent;

  auto arguments = launch_arguments(launch);
  arguments.insert(arguments.end(), options_.extra_arguments.begin(), options_.extra_arguments.end());
  std::ranges::move(additional_browser_arguments(), std::back_inserter(arguments));
  auto process = BrowserProcess::start({*browser_path_, std::move(arguments), options_.browser_output});
  if (!process) return fail("failed to create webview: " + process.error().message);

  auto webview = std::make_shared<ChromiumWebView>(view_spec.label, window.label(), loop_->queue());
  BrowserSession::Config config;
  config.view_spec = std::move(view_spec);
  config.extra_routes = options_.extra_routes;
  config.headless = launch.headless;
  config.width = launch.width;
  config.height = launch.height;
  config.on_page_loaded = options_.on_page_loaded;
  session_ = BrowserSession::start(*loop_, std::move(*process), std::move(config), webview);
  webview->attach(session_);
  chromium_window->attach(session_);
  return std::shared_ptr<shell::WebView>(webview);
}

}  // namespace nolva::chromium
