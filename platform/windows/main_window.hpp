#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/windows/window_icon.hpp"

namespace nolva::windows {

// What the shell reads from a window's settings.
struct WindowRequest {
  std::string label;
  std::string title;
  double width = 0;  // inner size, logical pixels
  double height = 0;
  double min_width = 0;  // 0: no minimum
  double min_height = 0;
  double max_width = 0;  // 0: no maximum
  double max_height = 0;
  // Position, logical pixels on the primary monitor; without one the window is centred or placed by the system.
  std::optional<double> x;
  std::optional<double> y;
  bool center = true;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool dark_theme = false;
  bool visible = true;
  bool focused = true;
};

// The window's frame style and extended style for a request.
struct FrameStyle {
  DWORD style = 0;
  DWORD extended = 0;
};
[[nodiscard]] FrameStyle frame_style(const WindowRequest& request);

// A top-level window, framed, sized and placed as requested (by default centred on the primary monitor's work
// area). Its direct child windows
// (the web view's container) always fill its client area. Lives on the loop thread.
class MainWindow final : public shell::Window {
 public:
  static constexpr wchar_t kClassName[] = L"NolvaWindow";

  // on_destroyed runs once, when the system has destroyed the window.
  static Expected<std::shared_ptr<MainWindow>> create(const WindowRequest& request, const config::IconImage& icon,
                                                      std::function<void()> on_destroyed);
  ~MainWindow() override;

  [[nodiscard]] const std::string& label() const override { return label_; }
  void destroy() override;

  // nullptr once destroyed.
  [[nodiscard]] HWND handle() const { return window_; }
  // Receives the window's events ("host://resize", "host://close-requested", ...).
  void set_event_handler(shell::EventHandler handler) { on_event_ = std::move(handler); }

 private:
  MainWindow() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void emit(const char* name, const std::string& payload) const;
  void fit_children_to_client() const;
  [[nodiscard]] UINT current_dpi() const;

  HWND window_ = nullptr;
  std::string label_;
  FrameStyle frame_;
  double min_width_ = 0;
  double min_height_ = 0;
  double max_width_ = 0;
  double max_height_ = 0;
  IconHandle icon_;
  std::function<void()> on_destroyed_;
  shell::EventHandler on_event_;
};

}  // namespace nolva::windows
