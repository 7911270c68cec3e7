// Drives the Win32 window shell without the rest of the program, for the Wine tests of what the shell does on
// its own: the main window's close path and the event loop's tasks.
//
//   shell_driver [window] opens the main window; ends with the loop's code when it is closed (0)
//   shell_driver events   the same with a child window holding the keyboard focus, as the web view's does, and
//                         every window event as a line "event <name> <payload>" on standard error
//   shell_driver tasks    posts tasks from pool threads, prints whether they ran in order, then ends the loop
//                         from a pool thread with code 7
//   shell_driver record   the main window and its web view built, as start-up builds them, from the product's
//                         settings record with many of its values changed (see changed_record); reports
//                         "webview created" or the error on standard error
//   shell_driver listeners the product's window, web view and page bridge as start-up opens them, with one page
//                         listener for "host://resize" registered by the host, as a granted listen would (this
//                         build grants none); reports "listener registered" on standard error

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "config/application_settings.hpp"
#include "config/icon_image.hpp"
#include "icons/default_window_icon.hpp"
#include "platform/windows/window_shell.hpp"
#include "src/bridge_key_and_scripts.hpp"
#include "src/context_builder.hpp"
#include "src/open_window.hpp"
#include "src/webview_spec.hpp"

namespace {

nolva::windows::WindowRequest main_window_request() {
  nolva::windows::WindowRequest request;
  request.label = "main";
  request.title = "Nolva \xE2\x80\x94 Zarurer Erezade";
  request.width = 1240;
  request.height = 860;
  request.min_width = 420;
  request.min_height = 600;
  request.dark_theme = true;
  return request;
}

// The product's record with the window's placement, frame and web-view values changed.
nolva::config::ApplicationSettings changed_record() {
  auto settings = nolva::config::build_application_settings();
  if (!settings) std::abort();
  auto& window = settings->windows.front();
  window.title = "Nolva record driver";
  window.center = false;
  window.x = 100;
  window.y = 80;
  window.resizable = false;
  window.maximizable = false;
  window.closable = false;
  window.always_on_top = true;
  window.user_agent = "NolvaRecord/1";
  window.additional_browser_arguments = "--lang=de";
  window.proxy_address = "http://127.0.0.1:3128";
  window.private_browsing = true;
  window.background_color = nolva::config::Rgba{10, 20, 30, 255};
  window.data_directory = "C:\\nolva-record-data";
  window.secure_local_scheme = true;
  window.zoom_hotkeys_enabled = true;
  window.devtools = true;
  return std::move(*settings);
}

void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

int fail(const char* text) {
  std::fprintf(stderr, "shell_driver: %s\n", text);
  std::fflush(stderr);
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "window";
  const bool tasks = std::strcmp(mode, "tasks") == 0;
  const bool events = std::strcmp(mode, "events") == 0;
  const bool record = std::strcmp(mode, "record") == 0;
  const bool listeners = std::strcmp(mode, "listeners") == 0;
  if (argc > 2 || (!tasks && !events && !record && !listeners && std::strcmp(mode, "window") != 0)) {
    return fail("usage: shell_driver [window|events|tasks|record|listeners]");
  }
  nolva::windows::WindowShell shell;

  // Shared with the tasks below; lives as long as the process, which the shell ends.
  static std::mutex mutex;
  static std::vector<int> order;
  static const auto settings = changed_record();
  static std::shared_ptr<nolva::shell::Window> record_window;
  static std::shared_ptr<nolva::shell::WebView> record_webview;
  if (listeners) {
    static auto key_and_scripts = nolva::startup::BridgeKeyAndScripts::create_default();
    if (!key_and_scripts) return fail(key_and_scripts.error().message.c_str());
    static const auto context = nolva::startup::build_context(nolva::startup::product_context_steps());
    static const auto bridge = nolva::startup::make_application_bridge(*key_and_scripts, *context);
    static nolva::startup::OpenedWindow opened;
    auto result = shell.run([&shell](nolva::shell::EventLoop& loop) {
      auto started =
          nolva::startup::open_window(shell, loop, *key_and_scripts, *context, context->settings.windows.front(),
                                      bridge, [](nolva::startup::OpenedWindow window) {
                                        opened = std::move(window);
                                        auto registered = bridge->events().register_listener(
                                            *opened.webview, "host://resize", 1, R"({"kind":"Any"})", 2);
                                        report(registered ? "listener registered" : registered.error().message);
                                      });
      if (!started) report(started.error().message);
    });
    return fail(result ? "run returned" : result.error().message.c_str());
  }
  auto started = [&shell, tasks, events, record](nolva::shell::EventLoop& loop) {
    if (record) {
      const auto& window_settings = settings.windows.front();
      auto window = shell.create_window(window_settings, nolva::icons::default_window_icon());
      if (!window) return report(window.error().message);
      record_window = *window;
      if (auto* main_window = dynamic_cast<nolva::windows::MainWindow*>(window->get())) {
        const UINT close = GetMenuState(GetSystemMenu(main_window->handle(), FALSE), SC_CLOSE, MF_BYCOMMAND);
        report("close_grayed " + std::to_string(close != static_cast<UINT>(-1) && (close & MF_GRAYED) ? 1 : 0));
      }
      auto view_spec = nolva::startup::base_webview_spec(settings, window_settings);
      view_spec.schemes.push_back(
          {"local",
           [](const nolva::shell::WebViewRef&, nolva::shell::WebRequest, nolva::shell::Responder respond) {
             respond({200, {}, {}});
           },
           {}});
      shell.create_webview(**window, std::move(view_spec), [](auto webview) {
        if (!webview) return report("Failed to setup app: runtime error: " + webview.error().message);
        record_webview = *webview;
        report("webview created");
      });
      return;
    }
    if (!tasks) {
      auto window = shell.create_main_window(main_window_request(), nolva::icons::default_window_icon());
      if (!window) {
        std::fprintf(stderr, "shell_driver: %s\n", window.error().message.c_str());
        return;
      }
      if (events) {
        (*window)->set_event_handler([](const std::string& name, const std::string& payload) {
          std::fprintf(stderr, "event %s %s\n", name.c_str(), payload.c_str());
          std::fflush(stderr);
        });
        HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, (*window)->handle(),
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
        SetFocus(child);
      }
      return;
    }
    // One pool task posts 200 tasks; they must run on the loop thread in that order.
    const DWORD loop_thread = GetCurrentThreadId();
    loop.spawn([&loop, loop_thread] {
      for (int i = 0; i < 200; ++i) {
        loop.post([i, loop_thread] {
          std::lock_guard lock(mutex);
          order.push_back(GetCurrentThreadId() == loop_thread ? i : -1);
        });
      }
      loop.post([] {
        bool in_order = order.size() == 200;
        for (int i = 0; in_order && i < 200; ++i) in_order = order[static_cast<std::size_t>(i)] == i;
        std::printf("{\"tasks_in_order\":%s}\n", in_order ? "true" : "false");
        std::fflush(stdout);
      });
      loop.spawn([&loop] { loop.exit(7); });
    });
  };
  auto result = shell.run(started);
  return fail(result ? "run returned" : result.error().message.c_str());
}
