#pragma once

// The window shell: what the program needs of a desktop platform with an embedded web view. Two
// implementations exist: Win32 with WebView2 (the product) and Chromium over its DevTools pipe (the Linux
// build and the browser tests). Portable code sees only these types.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_settings.hpp"
#include "platform/base/expected.hpp"
#include "platform/shell/web_request.hpp"

namespace nolva::config {
struct IconImage;
}  // namespace nolva::config

namespace nolva::shell {

using Task = std::function<void()>;

// Services of the running event loop; callable from any thread.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Runs the task on the loop thread; tasks run in posting order.
  virtual void post(Task task) = 0;
  // Runs the task on the shell's asynchronous task pool.
  virtual void spawn(Task task) = 0;
  // Ends the loop; the run operation then ends the process with this code.
  virtual void exit(int code) = 0;
};

// Delivers the one answer to an intercepted request. Callable once, from any thread; the shell hands the answer
// to the web view on the loop thread. A responder dropped without being called leaves the request unanswered.
class Responder {
 public:
  using Deliver = std::function<void(WebResponse)>;
  Responder() = default;
  explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void operator()(WebResponse response) {
    if (auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(response));
  }
  [[nodiscard]] bool answered() const noexcept { return !deliver_; }

 private:
  Deliver deliver_;
};

class WebView {
 public:
  virtual ~WebView() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual const std::string& window_label() const = 0;
  // Runs script in the page's main frame, fire and forget; callable from any thread, runs in posting order.
  virtual void evaluate_script(std::string script) = 0;
};

using WebViewRef = std::weak_ptr<WebView>;

// Called on the loop thread. The handler may answer later and from another thread through the responder.
using SchemeHandler = std::function<void(const WebViewRef& webview, WebRequest request, Responder respond)>;
// A text the page passed to window.ipc.postMessage, with the address of the frame that sent it.
using MessageHandler =
    std::function<void(const WebViewRef& webview, const std::string& source_url, const std::string& message)>;
// A window or web-view event by name ("host://resize") with its JSON payload.
using EventHandler = std::function<void(const std::string& name, const std::string& json_payload)>;
// The web view's main frame is moving to a new document; what belonged to the old one is gone.
using DocumentHandler = std::function<void(const WebViewRef& webview)>;
// The web view has gone for good after it was created: its browser went away and could not be brought back.
using WebViewLost = std::function<void(const Error& error)>;

// Called on the loop thread with a request's method, address and headers before its body is read (the body is
// empty). False drops the request: the shell reads no more of it, never answers it, and keeps only what holds
// it unanswered.
using SchemeScreen = std::function<bool(const WebRequest& head)>;

struct SchemeRegistration {
  std::string name;  // "ipc", "local": pages reach it at http://<name>.localhost
  SchemeHandler handler;
  SchemeScreen screen;  // optional
};

// Everything a web view needs, from the window's settings; the shell fills in its own defaults where a value is
// absent (the data folder, the browser arguments).
struct WebViewSpec {
  std::string label;
  std::string start_url;
  std::string app_identifier;             // names the per-user data folder
  std::string ipc_script;                 // defines window.ipc; installed before every other script
  std::vector<std::string> init_scripts;  // document-created scripts, in order
  MessageHandler on_message;
  std::vector<SchemeRegistration> schemes;
  EventHandler on_event;
  DocumentHandler on_new_document;
  // Called on the loop thread, at most once; the host ends the run through its fatal path.
  WebViewLost on_lost;
  bool secure_local_scheme = false;
  bool dark_theme = true;
  bool zoom_control = false;
  bool devtools = false;
  bool general_autofill = true;
  bool file_drop_handled_by_host = true;
  bool private_mode = false;
  std::optional<std::string> user_agent;         // absent: the runtime's own
  std::optional<std::string> browser_arguments;  // replaces the shell's default arguments
  std::optional<std::string> proxy_address;      // "http://host:port" or "socks5://host:port"
  std::optional<std::string> data_directory;     // replaces the per-user folder named by app_identifier
  std::optional<config::Rgba> background_color;  // drawn until the page paints; absent: the runtime's default
};

class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  virtual void destroy() = 0;
};

// Runs once, on the loop thread, with the created web view or the error that ended its creation.
using WebViewCreated = std::function<void(Expected<std::shared_ptr<WebView>>)>;

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Creates the event loop on the calling thread, calls on_started on it once it runs, and keeps running until
  // the loop ends; then ends the process with the loop's exit code and never returns. Returns only an error
  // from before the loop started.
  virtual Expected<void> run(std::function<void(EventLoop&)> on_started) = 0;

  // Both are called on the loop thread. Their error texts are the shell's ("failed to create window", ...).
  virtual Expected<std::shared_ptr<Window>> create_window(const config::WindowSettings& settings,
                                                          const config::IconImage& icon) = 0;
  // Starts creating the window's web view and returns; the loop keeps running while the runtime works.
  // on_created may run before this returns. A window destroyed before its web view exists ends the creation
  // quietly: on_created never runs, since closing the window was the user's choice, not a failure.
  virtual void create_webview(Window& window, WebViewSpec view_spec, WebViewCreated on_created) = 0;

  // Called on the loop thread before the first window opens, with the settings of the web view it will show. Makes
  // this run the one program of that web view's data folder, which it first creates if missing and checks is a
  // writable folder (an error otherwise, naming the folder). False: another run holds the folder and has been
  // asked to bring its window to the front; this run then ends with 0 without opening anything.
  virtual Expected<bool> claim_data_folder(const WebViewSpec& /*view_spec*/) { return true; }

  // Called on the loop thread just before a web view that failed to be created, or was lost, ends the process,
  // with the fatal report. A
  // shell whose process may have nobody reading standard error shows it to the user and returns once it is
  // dismissed; `title` names the program.
  virtual void show_fatal_report(std::string_view /*title*/, std::string_view /*report*/) noexcept {}
};

// Implemented once per platform; the build links exactly one.
std::unique_ptr<WindowShell> make_window_shell();

}  // namespace nolva::shell
