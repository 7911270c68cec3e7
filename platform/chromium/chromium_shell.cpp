#include "platform/chromium/chromium_shell.hpp"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "platform/chromium/display_presence.hpp"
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

ChromiumWebView::ChromiumWebView(std::string label, std::string window_label, std::shared_ptr<TaskQueue> queue,
                                 std::shared_ptr<SessionLink> link)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      queue_(std::move(queue)),
      link_(std::move(link)) {}

void ChromiumWebView::evaluate_script(std::string script) { evaluate_with_result(std::move(script), {}); }

void ChromiumWebView::evaluate_with_result(std::string script, EvaluationResult on_result) {
  // The link is read on the loop thread, where a new browser's session replaces a lost one.
  queue_->post([link = link_, script = std::move(script), on_result = std::move(on_result)]() mutable {
    if (auto alive = link->session.lock()) {
      alive->evaluate(std::move(script), std::move(on_result));
    } else if (on_result) {
      on_result(fail("the web view has closed"));
    }
  });
}

ChromiumWindow::ChromiumWindow(WindowGeometry geometry, std::shared_ptr<TaskQueue> queue)
    : geometry_(std::move(geometry)), queue_(std::move(queue)) {}

void ChromiumWindow::destroy() {
  queue_->post([link = link_] {
    if (auto alive = link->session.lock()) alive->close();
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
  claim_.reset();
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
  claim_.reset();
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
  return std::shared_ptr<shell::Window>(open_window(window_geometry_of(settings)));
}

void ChromiumShell::create_webview(shell::Window& window, shell::WebViewSpec view_spec,
                                   shell::WebViewCreated on_created) {
  on_created(start_webview(window, std::move(view_spec)));
}

Expected<std::string> resolve_data_folder(const ChromiumOptions& options, const shell::WebViewSpec& view_spec) {
  if (options.user_data_dir) return *options.user_data_dir;
  if (view_spec.data_directory) return *view_spec.data_directory;
  auto folder = default_user_data_dir(view_spec.app_identifier);
  if (!folder) return fail("the web view has no data folder: " + folder.error().message);
  return folder;
}

Expected<bool> ChromiumShell::claim_data_folder(const shell::WebViewSpec& view_spec) {
  if (!loop_) return fail("the event loop is not running");
  if (claim_) return true;
  auto folder = resolve_data_folder(options_, view_spec);
  if (!folder) return Unexpected(folder.error());
  auto claim = DataFolderClaim::claim(*loop_, *folder, [this] { bring_to_front(); });
  if (!claim) return Unexpected(claim.error());
  if (!*claim) return false;
  claim_ = std::move(*claim);
  return true;
}

void ChromiumShell::bring_to_front() {
  if (session_) session_->bring_to_front();
}

Expected<std::shared_ptr<shell::WebView>> ChromiumShell::start_webview(shell::Window& window,
                                                                       shell::WebViewSpec view_spec) {
  if (!browser_path_) return fail(kRuntimeMissing);
  auto* chromium_window = dynamic_cast<ChromiumWindow*>(&window);
  if (!chromium_window || !loop_) return fail("failed to create webview: the window does not belong to this shell");
  if (browser_) return fail("failed to create webview: this shell shows one web view");
  const auto& geometry = chromium_window->geometry();

  auto folder = resolve_data_folder(options_, view_spec);
  if (!folder) return fail("failed to create webview: " + folder.error().message);

  LaunchSettings launch;
  launch.headless = options_.headless.value_or(!display_available());
  launch.user_data_dir = *folder;
  launch.window_title = geometry.title;
  launch.width = to_pixels(geometry.width);
  launch.height = to_pixels(geometry.height);
  launch.no_sandbox = ::geteuid() == 0;
  launch.dark = view_spec.dark_theme;
  launch.user_agent = view_spec.user_agent;

  Browser browser;
  browser.data_folder = *folder;
  browser.arguments = launch_arguments(launch);
  browser.arguments.insert(browser.arguments.end(), options_.extra_arguments.begin(), options_.extra_arguments.end());
  std::ranges::move(additional_browser_arguments(), std::back_inserter(browser.arguments));
  browser.link = chromium_window->link();
  browser.webview = std::make_shared<ChromiumWebView>(view_spec.label, window.label(), loop_->queue(), browser.link);
  browser.on_lost = std::exchange(view_spec.on_lost, nullptr);
  browser.config.view_spec = std::move(view_spec);
  browser.config.test_routes = options_.test_routes;
  browser.config.headless = launch.headless;
  browser.config.width = launch.width;
  browser.config.height = launch.height;
  browser.config.on_page_loaded = options_.on_page_loaded;
  browser.config.reload_budget = std::make_shared<shell::RecoveryBudget>(shell::renderer_reload_budget());
  browser.config.on_browser_gone = [this](const std::string& how) {
    // Not from inside the session that reports it: replacing it destroys it.
    loop_->post([this, how] { on_browser_gone(how); });
  };
  browser_ = std::move(browser);
  if (auto started = start_browser(browser_->config.view_spec.start_url); !started) {
    browser_.reset();
    return fail("failed to create webview: " + started.error().message);
  }
  return std::shared_ptr<shell::WebView>(browser_->webview);
}

Expected<void> ChromiumShell::start_browser(std::string start_url) {
  // Chromium given a folder it cannot use falls back to one of its own, or ends: the folder is checked before
  // every start. A second descriptor of the run's lock file, closed again, leaves the run's lock in place.
  auto lock = open_data_folder_lock(browser_->data_folder);
  if (!lock) return Unexpected(lock.error());
  ::close(*lock);
  auto process = BrowserProcess::start({*browser_path_, browser_->arguments, options_.browser_output});
  if (!process) return Unexpected(process.error());
  auto config = browser_->config;
  config.view_spec.start_url = std::move(start_url);
  session_ = BrowserSession::start(*loop_, std::move(*process), std::move(config), browser_->webview);
  browser_->link->session = session_;
  return {};
}

void ChromiumShell::on_browser_gone(const std::string& how) {
  if (!browser_ || !session_) return;
  // The display went away with the user's session: an end like closing the window.
  if (display_gone()) return loop_->exit(0);
  const std::string shown = session_->shown_address();
  session_.reset();  // whatever is left of the old browser's group goes with it
  const std::string ended = "the browser ended by itself (" + how + ")";
  if (!browser_->recreations.try_spend(shell::RecoveryBudget::Clock::now())) {
    return lose_webview(ended + ", and it was started again as often as allowed (3 times within 5 minutes)");
  }
  if (auto started = start_browser(shown.empty() ? browser_->config.view_spec.start_url : shown); !started) {
    return lose_webview(ended + ", and a new one could not be started: " + started.error().message);
  }
}

void ChromiumShell::lose_webview(const std::string& why) {
  session_.reset();
  if (auto on_lost = std::exchange(browser_->on_lost, nullptr)) on_lost(Error{why});
  // Never an end that looks like success, whatever the host did.
  loop_->exit(1);
}

}  // namespace nolva::chromium
