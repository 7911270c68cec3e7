#include "platform/windows/window_shell.hpp"

#include <ole2.h>

#include <algorithm>
#include <cstdio>

#include "platform/system/system_error.hpp"
#include "platform/webview2/data_folder.hpp"
#include "platform/webview2/loader.hpp"
#include "platform/webview2/web_view.hpp"
#include "platform/webview2/wide_text.hpp"
#include "platform/windows/dpi_awareness.hpp"
#include "platform/windows/failure_dialog.hpp"
#include "platform/windows/missing_runtime_dialog.hpp"
#include "platform/windows/runtime_availability.hpp"
#include "platform/windows/usable_folder.hpp"
#include "platform/windows/window_request.hpp"

namespace nolva::windows {

WindowShell::~WindowShell() {
  instance_.reset();
  windows_.clear();
  loop_.reset();
  if (com_initialised_) OleUninitialize();
}

Expected<void> WindowShell::run(std::function<void(shell::EventLoop&)> on_started) {
  if (loop_) return fail("the event loop is already running");
  make_process_dpi_aware();
  // The thread enters its single-threaded COM apartment when the first web view is created, not here: under
  // Wine entering it takes from a tenth of a second to seconds, which the window need not wait for.
  runtime_available_ = webview_runtime_available();

  auto loop = EventLoop::create();
  if (!loop) return Unexpected(std::move(loop).error());
  loop_ = std::move(*loop);
  loop_->post([this, started = std::move(on_started)] { started(*loop_); });
  const int code = loop_->run();

  // The process ends with the loop; nothing the loop owned needs an orderly shutdown beyond the streams.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

Expected<std::shared_ptr<shell::Window>> WindowShell::create_window(const config::WindowSettings& settings,
                                                                    const config::IconImage& icon) {
  auto window = create_main_window(window_request_from(settings), icon);
  if (!window) return Unexpected(std::move(window).error());
  return std::shared_ptr<shell::Window>(std::move(*window));
}

Expected<std::shared_ptr<MainWindow>> WindowShell::create_main_window(const WindowRequest& request,
                                                                      const config::IconImage& icon) {
  auto window = MainWindow::create(request, icon, [this] {
    // Runs inside the window's own destruction: let go of it afterwards, from the loop.
    if (loop_) loop_->post([this] { forget_destroyed_windows(); });
    const bool last = std::none_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->handle(); });
    // The last window gone ends the loop with 0; nothing in this program prevents that exit.
    if (last) PostQuitMessage(0);
  });
  if (!window) return window;
  windows_.push_back(*window);
  return window;
}

void WindowShell::forget_destroyed_windows() {
  std::erase_if(windows_, [](const auto& window) { return !window->handle(); });
}

Expected<bool> WindowShell::claim_data_folder(const shell::WebViewSpec& view_spec) {
  // The folder the runtime will be given, the vendor's override included.
  const std::wstring resolved = webview2::resolve_data_folder(view_spec);
  std::wstring folder = resolved.empty() ? resolved : webview2::effective_user_data_folder(resolved);
  // Without a known folder the runtime keeps its data beside the executable; that place names the claim then.
  std::wstring claimed = folder;
  if (folder.empty()) {
    claimed = webview2::runtime_default_data_folder();
  } else if (auto usable = make_usable_folder(folder); !usable) {
    last_failure_ = webview2::CreationFailure{usable.error().code, folder};
    return fail(std::move(usable).error().message);
  }
  auto instance = SingleInstance::claim(claimed, [this] { bring_to_front(); });
  if (!instance) return Unexpected(std::move(instance).error());
  if (!*instance) return false;
  instance_ = std::move(*instance);
  claimed_folder_ = std::move(folder);
  return true;
}

void WindowShell::bring_to_front() {
  const auto found = std::find_if(windows_.begin(), windows_.end(), [](const auto& w) { return w->handle(); });
  if (found == windows_.end()) return;
  HWND window = (*found)->handle();
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(window);
}

Expected<void> WindowShell::enter_com_apartment() {
  if (com_initialised_) return {};
  // A single-threaded apartment with OLE, which the web view's drop target registration also needs.
  const HRESULT ole = OleInitialize(nullptr);
  if (FAILED(ole)) return fail("failed to initialise COM: " + system::describe_system_error(ole));
  com_initialised_ = true;
  return {};
}

void WindowShell::create_webview(shell::Window& window, shell::WebViewSpec view_spec,
                                 shell::WebViewCreated on_created) {
  // The apartment comes before anything that may use COM here (the runtime, the shell's link opening); without
  // it a missing runtime is still the user's first concern.
  auto entered = enter_com_apartment();
  if (!runtime_available_) {
    missing_runtime_reported_ = true;
    show_missing_runtime_dialog(missing_runtime_download_url());
    return on_created(fail("Could not find the webview runtime, make sure it is installed"));
  }
  if (!entered) return on_created(fail("failed to create webview: " + entered.error().message));
  auto* main_window = dynamic_cast<MainWindow*>(&window);
  if (!main_window || !main_window->handle()) {
    return on_created(fail("failed to create webview: the window no longer exists"));
  }
  main_window->set_event_handler(view_spec.on_event);
  if (claimed_folder_ && !claimed_folder_->empty()) view_spec.data_directory = webview2::narrow(*claimed_folder_);
  const webview2::WebViewSite site{main_window->handle(), main_window->label(),
                                   [loop = loop_.get()](shell::Task task) { loop->post(std::move(task)); },
                                   [this](const webview2::CreationFailure& failure) { last_failure_ = failure; }};
  webview2::create_webview(site, std::move(view_spec), std::move(on_created));
}

void WindowShell::show_fatal_report(std::string_view title, std::string_view report) noexcept {
  if (missing_runtime_reported_ || !has_interactive_desktop()) return;
  try {
    const std::wstring advice = last_failure_ ? creation_failure_advice(*last_failure_) : std::wstring();
    show_failure_dialog(title, failure_dialog_text(report, advice));
  } catch (...) {
    // Out of memory while building the text: the fatal end follows without a dialog.
  }
}

}  // namespace nolva::windows

namespace nolva::shell {

std::unique_ptr<WindowShell> make_window_shell() { return std::make_unique<windows::WindowShell>(); }

}  // namespace nolva::shell
