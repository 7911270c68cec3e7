/*
 * Runs submitted tasks on worker threads that share one queue under a mutex and sleep on a
 * condition variable while it is empty.
 */
#include "platform/chromium/task_pool.hpp"

namespace nolva::chromium {

TaskPool::TaskPool(unsigned workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::submit(shell::Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::stop() {
  for (auto& worker : workers_) worker.request_stop();
  workers_.clear();  // joins
  std::lock_guard lock(mutex_);
  queue_.clear();
}

void TaskPool::work(std::stop_token stop) {
  while (true) {
    shell::Task task;
    {
      std::unique_lock lock(mutex_);
      if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs after the block above has released the mutex, so other workers can take tasks meanwhile
    // and the task itself may call submit.
    task();
  }
}

}  // namespace nolva::chromium
