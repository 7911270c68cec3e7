#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/system/task_pool.hpp"

namespace nolva::windows {

// The Win32 message loop of the entry thread. Posted tasks go into one ordered queue; a message to a
// message-only window wakes the loop (at most one such message is pending), so tasks also run inside modal loops
// such as a dialog's.
class EventLoop final : public shell::EventLoop {
 public:
  // Must be called on the thread that will run the loop.
  static Expected<std::unique_ptr<EventLoop>> create();
  ~EventLoop() override;

  void post(shell::Task task) override;
  void spawn(shell::Task task) override;
  void exit(int code) override;

  // Dispatches messages until the quit message; returns its exit code.
  int run();

 private:
  EventLoop() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted_tasks();

  DWORD thread_id_ = 0;
  HWND wake_window_ = nullptr;
  std::mutex mutex_;
  std::deque<shell::Task> tasks_;
  bool wake_pending_ = false;
  system::TaskPool pool_{3};
};

}  // namespace nolva::windows
