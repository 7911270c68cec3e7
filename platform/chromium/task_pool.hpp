#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/window_shell.hpp"

namespace nolva::chromium {

// A few worker threads that run spawned tasks in any order. Destruction stops the workers: tasks still queued
// are dropped, running ones finish first.
class TaskPool {
 public:
  explicit TaskPool(unsigned workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(shell::Task task);
  void stop();

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<shell::Task> queue_;
  std::vector<std::jthread> workers_;  // last: joined before the queue goes
};

}  // namespace nolva::chromium
