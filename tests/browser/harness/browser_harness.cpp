/*
 * Runs the Chromium shell's loop on a thread of its own and lets the test thread drive it. start
 * waits twice: on a promise that the window and web view exist, then on changed_ for the first
 * page load or the loop's end. mutex_ guards loop_, loads_, last_loaded_ and exit_code_, which the
 * two threads share. Questions to the page or the loop come back through promises with a time
 * limit. stop ends the loop and joins the thread before it releases the web view, the window and
 * the shell.
 */
#include "tests/browser/harness/browser_harness.hpp"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <future>
#include <variant>

#include "config/application_settings.hpp"
#include "config/icon_image.hpp"
#include "src/webview_spec.hpp"

namespace nolva::browser_test {

namespace {

shell::Bytes bytes_of(std::string_view text) { return shell::Bytes(text.begin(), text.end()); }

std::string path_of(const std::string& url) {
  const auto scheme_end = url.find("://");
  const auto path_start = url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  if (path_start == std::string::npos) return "/";
  return url.substr(path_start, url.find_first_of("?#", path_start) - path_start);
}

Expected<std::filesystem::path> fresh_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nolva-browser-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so pattern holds the real folder afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return fail("cannot create a user data folder");
  return std::filesystem::path(pattern);
}

// The shell as the opener sees it: every web view's settings pass the test's hooks on their way in.
class CustomisingShell final : public shell::WindowShell {
 public:
  // Keeps only a reference to inner, which must outlive this object.
  CustomisingShell(chromium::ChromiumShell& inner, std::function<void(shell::WebViewSpec&)> customise)
      : inner_(inner), customise_(std::move(customise)) {}

  Expected<void> run(std::function<void(shell::EventLoop&)>) override {
    return fail("the harness runs the shell's loop itself");
  }
  Expected<std::shared_ptr<shell::Window>> create_window(const config::WindowSettings& settings,
                                                         const config::IconImage& icon) override {
    return inner_.create_window(settings, icon);
  }
  void create_webview(shell::Window& window, shell::WebViewSpec view_spec, shell::WebViewCreated on_created) override {
    // The settings are this call's own copy; the hook changes them before they move on to the real
    // shell.
    if (customise_) customise_(view_spec);
    inner_.create_webview(window, std::move(view_spec), std::move(on_created));
  }

 private:
  chromium::ChromiumShell& inner_;
  std::function<void(shell::WebViewSpec&)> customise_;
};

}  // namespace

DashboardSite serve_page(std::string html) {
  return [html = std::move(html)](const shell::WebRequest& request) {
    // Browsers ask for the icon by themselves; an empty answer keeps them from getting the HTML
    // page as an image.
    if (path_of(request.url) == "/favicon.ico") return shell::WebResponse{204, {}, {}};
    return shell::WebResponse{200, {{"Content-Type", "text/html; charset=utf-8"}}, bytes_of(html)};
  };
}

BrowserHarness::~BrowserHarness() { stop(); }

Expected<void> BrowserHarness::start(HarnessOptions options) {
  if (shell_) return fail("the harness has already started");
  auto settings = config::build_application_settings();
  if (!settings) return fail("settings: " + settings.error().message);
  if (settings->windows.empty()) return fail("settings: no window");
  const auto& window_settings = settings->windows.front();
  // Only a web address has the protocol and host from which the intercepted prefix is built.
  const auto* address = std::get_if<url::Url>(&window_settings.start_address);
  if (!address) return fail("settings: the start address is not a web address");
  start_url_ = address->href();

  if (options.user_data_dir) {
    user_data_dir_ = *options.user_data_dir;
  } else {
    auto folder = fresh_folder();
    if (!folder) return Unexpected(folder.error());
    user_data_dir_ = *folder;
    // Set only for a folder made here, so stop() leaves a folder given by the caller in place.
    remove_user_data_dir_ = true;
  }

  chromium::ChromiumOptions shell_options;
  shell_options.headless = options.headless;
  shell_options.user_data_dir = user_data_dir_.string();
  // Test-only: the dashboard host is answered by the test's site through the shell's interception.
  const std::string dashboard_prefix = address->protocol() + "//" + address->host() + "/";
  if (!options.dashboard_from_network) {
    shell_options.test_routes.push_back(
        {dashboard_prefix, [site = std::move(options.site)](const shell::WebViewRef&, shell::WebRequest request,
                                                            shell::Responder respond) {
           // Calling an empty site would throw, so a harness without one answers 404.
           respond(site ? site(request) : shell::WebResponse{404, {}, {}});
         }});
  }
  shell_options.extra_arguments = std::move(options.browser_arguments);
  shell_options.on_page_loaded = [this](const std::string& url) { on_loaded(url); };
  shell_ = std::make_unique<chromium::ChromiumShell>(std::move(shell_options));

  // Shared, because start may give up on its time limit while the loop's callbacks still hold the
  // promise.
  auto created = std::make_shared<std::promise<Expected<void>>>();
  auto created_future = created->get_future();
  // The promise is fulfilled last: once start has seen the result, the members set here are
  // visible to the test thread without the mutex.
  const auto on_open = [this, created](std::shared_ptr<shell::Window> window, std::shared_ptr<shell::WebView> webview) {
    webview_ = std::dynamic_pointer_cast<chromium::ChromiumWebView>(webview);
    window_ = std::move(window);
    browser_group_ = shell_->browser_pid().value_or(-1);
    created->set_value({});
  };
  if (!options.open) {
    // A plain web view as the application configures it, without the application's bridge and local scheme.
    options.open = [settings = *settings, created](shell::WindowShell& shell, shell::EventLoop&,
                                                   HarnessOptions::Opened opened) -> Expected<void> {
      const auto& window_settings = settings.windows.front();
      auto window = shell.create_window(window_settings, config::IconImage{});
      if (!window) return Unexpected(window.error());
      shell.create_webview(**window, startup::base_webview_spec(settings, window_settings),
                           [created, window = *window, opened](Expected<std::shared_ptr<shell::WebView>> webview) {
                             // The web view's result comes through a callback, so a failure here
                             // cannot be open's return value and goes straight to the waiting
                             // start.
                             if (!webview) return created->set_value(Unexpected(webview.error()));
                             opened(window, *webview);
                           });
      return {};
    };
  }
  runner_ =
      std::thread([this, created, on_open, open = std::move(options.open), customise = std::move(options.customise)] {
        // Lives on this thread's stack until run_loop returns, so open may keep using it while the
        // loop runs.
        CustomisingShell customising(*shell_, customise);
        auto code = shell_->run_loop([&](shell::EventLoop& loop) {
          {
            std::lock_guard lock(mutex_);
            loop_ = &loop;
          }
          // Reports only a failure; success is reported by on_open once the web view exists.
          if (auto opened = open(customising, loop, on_open); !opened) created->set_value(Unexpected(opened.error()));
        });
        // The exit code and the cleared loop_ become visible together. Waking the waiters lets
        // start fail at once when the browser ends early, instead of sitting out its time limit.
        std::lock_guard lock(mutex_);
        loop_ = nullptr;
        exit_code_ = code ? *code : -1;
        changed_.notify_all();
      });

  if (created_future.wait_for(options.start_timeout) != std::future_status::ready) {
    return fail("the shell did not start in time");
  }
  if (auto result = created_future.get(); !result) return result;
  std::unique_lock lock(mutex_);
  // Either event ends the wait; the count then tells them apart, and a page that loaded before the
  // loop ended still counts as a success.
  if (!changed_.wait_for(lock, options.start_timeout, [this] { return loads_ > 0 || exit_code_.has_value(); })) {
    return fail("the dashboard page did not load in time");
  }
  if (loads_ == 0) return fail("the browser ended before the page loaded");
  return {};
}

void BrowserHarness::on_loaded(const std::string& url) {
  std::lock_guard lock(mutex_);
  ++loads_;
  last_loaded_ = url;
  changed_.notify_all();
}

Expected<Json> BrowserHarness::evaluate(const std::string& script, std::chrono::milliseconds timeout) {
  if (!webview_) return fail("the harness has not started");
  auto result = std::make_shared<std::promise<Expected<Json>>>();
  auto future = result->get_future();
  // The callback owns a share of the promise, so an answer that comes after the time limit still
  // has somewhere to go.
  webview_->evaluate_with_result(script, [result](Expected<Json> value) { result->set_value(std::move(value)); });
  if (future.wait_for(timeout) != std::future_status::ready) return fail("the evaluation did not finish in time");
  return future.get();
}

Expected<std::string> BrowserHarness::load_after(const std::function<void()>& action,
                                                 std::chrono::milliseconds timeout) {
  int before = 0;
  {
    std::lock_guard lock(mutex_);
    // Counted before the action, so a load that finishes while the action still runs is not
    // missed: with 1 before, any count from 2 on ends the wait. The lock is released in between
    // because on_loaded needs it.
    before = loads_;
  }
  action();
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return loads_ > before; })) return fail("no page load in time");
  return last_loaded_;
}

std::optional<pid_t> BrowserHarness::current_browser_pid() {
  auto answer = std::make_shared<std::promise<std::optional<pid_t>>>();
  auto future = answer->get_future();
  {
    std::lock_guard lock(mutex_);
    if (!loop_) return std::nullopt;
    // Asked on the loop's own thread, and posted under the lock so that the runner cannot clear
    // loop_ between the test and the call.
    loop_->post([this, answer] { answer->set_value(shell_->browser_pid()); });
  }
  if (future.wait_for(30s) != std::future_status::ready) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {  // the loop ended before it ran the question
    return std::nullopt;
  }
}

std::optional<int> BrowserHarness::wait_for_exit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The wait's result is not needed: after a timeout exit_code_ is still empty and is returned as
  // it is. A loop that failed gives -1.
  changed_.wait_for(lock, timeout, [this] { return exit_code_.has_value(); });
  return exit_code_;
}

void BrowserHarness::close_window() {
  if (window_) window_->destroy();
}

void BrowserHarness::stop() {
  {
    // The lock must be released before the join, since the runner takes it to clear loop_ and the
    // two would otherwise wait for each other.
    std::lock_guard lock(mutex_);
    if (loop_) loop_->exit(0);
  }
  if (runner_.joinable()) runner_.join();
  webview_.reset();
  window_.reset();
  shell_.reset();  // kills the browser's process group should anything be left
  // A negative pid addresses a whole process group. The test for a positive value matters: -1,
  // meaning no browser known, would turn into process 1, and 0 into the test's own group.
  if (browser_group_ > 0) ::kill(-browser_group_, SIGKILL);
  if (remove_user_data_dir_ && !user_data_dir_.empty()) {
    // With an error code remove_all does not throw filesystem_error, which matters because the
    // destructor runs this too.
    std::error_code ignored;
    std::filesystem::remove_all(user_data_dir_, ignored);
    remove_user_data_dir_ = false;
  }
}

}  // namespace nolva::browser_test
