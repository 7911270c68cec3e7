#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/shell/window_shell.hpp"
#include "platform/webview2/web_view.hpp"
#include "platform/windows/event_loop.hpp"
#include "platform/windows/main_window.hpp"
#include "platform/windows/single_instance.hpp"

namespace nolva::windows {

// The product's window shell: Win32 windows on the entry thread, a single-threaded COM apartment, and WebView2
// web views.
class WindowShell final : public shell::WindowShell {
 public:
  WindowShell() = default;
  ~WindowShell() override;

  Expected<void> run(std::function<void(shell::EventLoop&)> on_started) override;
  Expected<std::shared_ptr<shell::Window>> create_window(const config::WindowSettings& settings,
                                                         const config::IconImage& icon) override;
  void create_webview(shell::Window& window, shell::WebViewSpec view_spec, shell::WebViewCreated on_created) override;
  Expected<bool> claim_data_folder(const shell::WebViewSpec& view_spec) override;
  void show_fatal_report(std::string_view title, std::string_view report) noexcept override;

  // The window part of create_window, for settings already read.
  Expected<std::shared_ptr<MainWindow>> create_main_window(const WindowRequest& request, const config::IconImage& icon);

 private:
  void forget_destroyed_windows();
  // A later run asked for the window: restored when minimised, in front and with the keyboard focus.
  void bring_to_front();
  Expected<void> enter_com_apartment();

  std::unique_ptr<EventLoop> loop_;
  bool runtime_available_ = false;
  bool com_initialised_ = false;
  // The missing runtime has its own dialog; any other creation failure is told with its cause, when known.
  bool missing_runtime_reported_ = false;
  std::optional<webview2::CreationFailure> last_failure_;
  // The data folder this run holds; web views are given exactly this one.
  std::optional<std::wstring> claimed_folder_;
  std::unique_ptr<SingleInstance> instance_;
  // The shell keeps every window alive until the system has destroyed it.
  std::vector<std::shared_ptr<MainWindow>> windows_;
};

}  // namespace nolva::windows
