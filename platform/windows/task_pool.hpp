#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/window_shell.hpp"

namespace nolva::windows {

// Runs a task; an exception escaping it ends the program through the fatal path.
void run_guarded(shell::Task& task) noexcept;

// A few worker threads that run tasks in submission order as they become free. Stopping lets running tasks end
// and drops the ones not started.
class TaskPool {
 public:
  explicit TaskPool(unsigned workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(shell::Task task);

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<shell::Task> queue_;
  std::vector<std::jthread> workers_;  // last: joined first, while the queue still exists
};

}  // namespace nolva::windows
