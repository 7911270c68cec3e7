#include "platform/windows/event_loop.hpp"

namespace nolva::windows {

namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kWakeClass[] = L"NolvaEventLoop";

}  // namespace

Expected<std::unique_ptr<EventLoop>> EventLoop::create() {
  std::unique_ptr<EventLoop> loop(new EventLoop());
  loop->thread_id_ = GetCurrentThreadId();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &EventLoop::window_procedure;
  wc.hInstance = instance;
  wc.lpszClassName = kWakeClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("failed to register the event loop's window class");
  }
  loop->wake_window_ = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!loop->wake_window_) return fail("failed to create the event loop's message window");
  SetWindowLongPtrW(loop->wake_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(loop.get()));
  return loop;
}

EventLoop::~EventLoop() {
  if (wake_window_) {
    SetWindowLongPtrW(wake_window_, GWLP_USERDATA, 0);
    DestroyWindow(wake_window_);
  }
}

void EventLoop::post(shell::Task task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake = !std::exchange(wake_pending_, true);
  }
  if (wake && !PostMessageW(wake_window_, kRunTasks, 0, 0)) {
    // The thread's queue is full; the next post tries again.
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
  }
}

void EventLoop::spawn(shell::Task task) { pool_.submit(std::move(task)); }

void EventLoop::exit(int code) {
  if (GetCurrentThreadId() == thread_id_) {
    PostQuitMessage(code);
  } else {
    post([code] { PostQuitMessage(code); });
  }
}

int EventLoop::run() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void EventLoop::run_posted_tasks() {
  // Tasks are taken one at a time, so a task that opens a modal loop (where further wake-ups are dispatched)
  // cannot break the posting order. Only the tasks queued on entry run here: a task that keeps posting cannot
  // starve the message queue, its posts send a new wake-up.
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = tasks_.size();
    wake_pending_ = false;
  }
  for (; count > 0; --count) {
    shell::Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    system::run_guarded(task);
  }
}

LRESULT CALLBACK EventLoop::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    if (auto* loop = reinterpret_cast<EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA))) loop->run_posted_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace nolva::windows
