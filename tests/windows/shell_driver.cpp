// Drives the Win32 window shell without the rest of the program, for the Wine tests of what the shell does on
// its own: the main window's close path and the event loop's tasks.
//
//   shell_driver [window] opens the main window; ends with the loop's code when it is closed (0)
//   shell_driver events   the same with a child window holding the keyboard focus, as the web view's does, and
//                         every window event as a line "event <name> <payload>" on standard error
//   shell_driver tasks    posts tasks from pool threads, prints whether they ran in order, then ends the loop
//                         from a pool thread with code 7

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "config/icon_image.hpp"
#include "icons/default_window_icon.hpp"
#include "platform/windows/window_shell.hpp"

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
  if (argc > 2 || (!tasks && !events && std::strcmp(mode, "window") != 0)) {
    return fail("usage: shell_driver [window|events|tasks]");
  }
  nolva::windows::WindowShell shell;

  // Shared with the tasks below; lives as long as the process, which the shell ends.
  static std::mutex mutex;
  static std::vector<int> order;
  auto started = [&shell, tasks, events](nolva::shell::EventLoop& loop) {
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
