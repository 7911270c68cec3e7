#pragma once

// The child window a web view lives in. It fills its parent's client area (the parent resizes its child windows)
// and outlives every runtime controller put into it, so a web view created again finds the same place. It also
// watches the parent for what a child web view cannot see by itself: moves and minimising.

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/base/expected.hpp"

namespace nolva::webview2 {

class ContainerWindow {
 public:
  struct Events {
    std::function<void()> resized;  // the container's client area changed
    std::function<void()> focused;  // the container received the keyboard focus
    // The container is being destroyed (its parent closed, or the page closed itself); sent once.
    std::function<void()> destroyed;
    std::function<void()> parent_moved;
    std::function<void()> parent_minimised;  // before the parent's own handling of the size change
    std::function<void()> parent_resized;    // after it, for every size change but minimising
    std::function<void(UINT_PTR id)> timer;  // a timer started with start_timer elapsed
  };

  static Expected<std::unique_ptr<ContainerWindow>> create(HWND parent, Events events);
  ~ContainerWindow();
  ContainerWindow(const ContainerWindow&) = delete;
  ContainerWindow& operator=(const ContainerWindow&) = delete;

  // nullptr once destroyed.
  [[nodiscard]] HWND handle() const noexcept { return window_; }
  [[nodiscard]] HWND parent() const noexcept { return parent_; }
  [[nodiscard]] RECT client_rect() const;
  // Stops watching the parent; the container itself stays.
  void stop_watching_parent();
  void destroy();
  // A one-shot timer on the window thread; starting one with the same id replaces it.
  void start_timer(UINT_PTR id, UINT milliseconds);
  void stop_timer(UINT_PTR id);

 private:
  ContainerWindow(HWND parent, Events events) : parent_(parent), events_(std::move(events)) {}
  static LRESULT CALLBACK container_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                           DWORD_PTR self);

  HWND parent_;
  HWND window_ = nullptr;
  Events events_;
  bool watching_parent_ = false;
};

}  // namespace nolva::webview2
