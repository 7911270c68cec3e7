// Hosts our WebView2 web view in a plain window, with stand-ins for what the product plugs into it: a request
// scheme that checks a fixed key the way the bridge does (and drops a request with a wrong one, writing one line
// to standard error), a local page scheme answering from another thread, a message handler that answers through
// script evaluation, and event reports on standard error. Ends with status 0 when its window is destroyed.

#include <windows.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/webview2/web_view.hpp"

namespace {

using nolva::shell::Task;

// Runs a small Win32 program around one web view on a single thread that owns the window and its
// message loop. Work for that thread goes through a locked queue: post appends a task and sends a
// window message, and the window procedure then drains the queue. The scheme handlers hand their
// replies to worker threads, while the message handler answers by running a script in the page.
// Closing the window ends the loop; the workers are then joined, the queue is drained once more,
// and the web view is released before OLE shuts down.
constexpr wchar_t kWindowClass[] = L"NolvaWebViewDriver";
constexpr UINT kRunTasks = WM_APP + 7;

HWND main_window = nullptr;
std::shared_ptr<nolva::shell::WebView> webview;
int exit_status = 0;  // 3 once the web view could not be created, 5 once it was lost
// Guards tasks, which post may fill from one thread while run_tasks empties it on another.
std::mutex tasks_mutex;
std::deque<Task> tasks;
// Joined at the end of wWinMain; destroying a std::thread that is still joinable would terminate
// the process.
std::vector<std::thread> workers;

void post(Task task) {
  {
    std::lock_guard lock(tasks_mutex);
    tasks.push_back(std::move(task));
  }
  // The message carries no data and only wakes the loop. If it cannot be delivered, the task stays
  // queued for a later drain.
  PostMessageW(main_window, kRunTasks, 0, 0);
}

void run_tasks() {
  // Empties the whole queue on one message. If three tasks are posted before the first message is
  // handled, that message runs all three and the other two find nothing to do.
  while (true) {
    Task task;
    {
      std::lock_guard lock(tasks_mutex);
      if (tasks.empty()) return;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    // Runs with the mutex released, so a task may itself call post without deadlocking; what it
    // adds is picked up by this same loop.
    task();
  }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTasks:
      run_tasks();
      return 0;
    case WM_SIZE: {
      // As the product's window does: its child windows fill the client area.
      RECT client{};
      GetClientRect(window, &client);
      for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        MoveWindow(child, 0, 0, client.right, client.bottom, TRUE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (HWND child = GetWindow(window, GW_CHILD)) SetFocus(child);
      return 0;
    // As the product does with its window events: scripts for the page at the moments the window closes.
    case WM_CLOSE:
      if (webview) webview->evaluate_script("/* close-requested */");
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // The parent gets WM_DESTROY before its child windows are destroyed.
      if (webview) webview->evaluate_script("/* destroyed */");
      PostQuitMessage(exit_status);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

nlohmann::json describe(const nolva::shell::WebRequest& request) {
  nlohmann::json headers = nlohmann::json::array();
  // Each header becomes a two-element array, which keeps repeated names and their order; an object
  // keyed by name would not.
  for (const auto& header : request.headers) headers.push_back({header.name, header.value});
  return {{"method", request.method},
          {"url", request.url},
          {"headers", headers},
          {"body", std::string(request.body.begin(), request.body.end())}};
}

nolva::shell::Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }

void request_scheme(const nolva::shell::WebViewRef&, nolva::shell::WebRequest request,
                    nolva::shell::Responder respond) {
  using nolva::shell::WebResponse;
  // Comes before the key check because a browser's CORS preflight names custom headers but does
  // not carry their values.
  if (request.method == "OPTIONS") {
    respond(WebResponse{200, {{"Access-Control-Allow-Headers", "*"}, {"Access-Control-Allow-Origin", "*"}}, {}});
    return;
  }
  auto key = nolva::shell::find_header(request.headers, "Host-Invoke-Key");
  if (!key || *key != "driver-key") {
    report("dropped a request with a wrong key");
    return;  // the responder goes unanswered
  }
  // Answered from another thread, as commands that work elsewhere are.
  workers.emplace_back([request = std::move(request), respond = std::move(respond)]() mutable {
    respond(WebResponse{200,
                        {{"Access-Control-Allow-Origin", "*"},
                         {"Access-Control-Expose-Headers", "Host-Response"},
                         {"Host-Response", "error"},
                         {"Content-Type", "application/json"}},
                        bytes(describe(request).dump())});
  });
}

void local_scheme(const nolva::shell::WebViewRef&, nolva::shell::WebRequest request, nolva::shell::Responder respond) {
  // The thread owns its copy of the URL and the responder, as both must outlive this call.
  workers.emplace_back([url = request.url, respond = std::move(respond)]() mutable {
    respond(nolva::shell::WebResponse{
        200,
        {{"Access-Control-Allow-Origin", "https://app.example.test"}, {"content-type", "text/html"}},
        bytes("<!doctype html><p>" + url + "</p>")});
  });
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (FAILED(OleInitialize(nullptr))) return 2;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
  main_window = CreateWindowExW(0, kWindowClass, L"Nolva web view driver", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                800, 600, nullptr, nullptr, instance, nullptr);
  if (!main_window) return 2;

  nolva::shell::WebViewSpec view_spec;
  view_spec.label = "main";
  view_spec.start_url = "https://app.example.test/dashboard/agents";
  view_spec.app_identifier = "test.nolva.driver";
  view_spec.ipc_script = "/* ipc */ window.ipc = {};";
  view_spec.init_scripts = {"/* init 1 */", "/* init 2 */"};
  view_spec.on_message = [](const nolva::shell::WebViewRef& webview, const std::string& source,
                            const std::string& message) {
    report("message " + source + " " + message);
    if (auto view = webview.lock()) {
      view->evaluate_script("window.__HOST_INTERNALS__.runCallback(7, " +
                            nlohmann::json({{"source", source}, {"message", message}}).dump() + ")");
    }
  };
  view_spec.on_event = [](const std::string& name, const std::string& payload) {
    report("event " + name + " " + payload);
  };
  // As the product does, the run ends when the web view is lost; here with status 5 and a line.
  view_spec.on_lost = [](const nolva::Error& error) {
    report("webview lost: " + error.message);
    exit_status = 5;
    DestroyWindow(main_window);
  };
  view_spec.schemes.push_back({"ipc", request_scheme});
  view_spec.schemes.push_back({"local", local_scheme});

  nolva::webview2::create_webview({main_window, "main", post}, std::move(view_spec),
                                  [](nolva::Expected<std::shared_ptr<nolva::shell::WebView>> created) {
                                    if (!created) {
                                      report("Failed to setup app: runtime error: " + created.error().message);
                                      exit_status = 3;
                                      DestroyWindow(main_window);
                                      return;
                                    }
                                    webview = std::move(*created);
                                    report("webview created: " + webview->label() + " in " + webview->window_label());
                                  });

  MSG message;
  int status = 0;
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      status = got == 0 ? static_cast<int>(message.wParam) : 4;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  for (auto& worker : workers) worker.join();
  run_tasks();
  webview.reset();
  OleUninitialize();
  report("exit " + std::to_string(status));
  return status;
}
