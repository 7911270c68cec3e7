#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/window_shell.hpp"
#include "platform/system/task_pool.hpp"

namespace nolva::chromium {

// The queue behind EventLoop::post, shared with objects that may outlive the loop (web views, responders):
// posting to a loop that has ended is silently dropped.
class TaskQueue {
 public:
  TaskQueue();
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void post(shell::Task task);
  void close();
  [[nodiscard]] int wake_fd() const noexcept { return wake_fd_; }
  // Loop thread: clears the wake-up signal and takes every task posted so far.
  std::deque<shell::Task> take();

 private:
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::deque<shell::Task> tasks_;
  bool closed_ = false;
};

// A poll(2) loop on the thread that calls run(): posted tasks in posting order, timers, and file-descriptor
// readiness for the DevTools pipe. Everything but post, spawn and exit belongs to the loop thread.
class PollEventLoop final : public shell::EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using FdCallback = std::function<void(short revents)>;

  explicit PollEventLoop(unsigned pool_workers = 2);
  ~PollEventLoop() override;

  void post(shell::Task task) override { queue_->post(std::move(task)); }
  void spawn(shell::Task task) override { pool_.submit(std::move(task)); }
  void exit(int code) override;

  // Runs until exit(); returns its code. Runs once.
  int run();
  [[nodiscard]] bool running_on_loop_thread() const noexcept { return std::this_thread::get_id() == thread_; }
  [[nodiscard]] const std::shared_ptr<TaskQueue>& queue() const noexcept { return queue_; }

  void watch(int fd, short events, FdCallback on_ready);
  void set_events(int fd, short events);
  void unwatch(int fd);
  // Runs task on the loop thread once delay has passed; returns an id for cancel().
  std::uint64_t after(std::chrono::milliseconds delay, shell::Task task);
  void cancel(std::uint64_t timer);
  // Stops the pool: joins its workers. Called before the objects their tasks may touch go away.
  void stop_pool() { pool_.stop(); }

 private:
  struct Watch {
    short events;
    std::shared_ptr<FdCallback> on_ready;
  };

  std::shared_ptr<TaskQueue> queue_ = std::make_shared<TaskQueue>();
  std::atomic<bool> exit_requested_ = false;
  std::atomic<int> exit_code_ = 0;
  std::thread::id thread_;
  std::map<int, Watch> watches_;
  std::multimap<Clock::time_point, std::pair<std::uint64_t, shell::Task>> timers_;
  std::uint64_t next_timer_ = 1;
  system::TaskPool pool_;
};

}  // namespace nolva::chromium
