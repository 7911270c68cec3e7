/*
 * Hands submitted tasks to a fixed set of threads through one deque, guarded by the same mutex as
 * the stop flag. submit appends and wakes one worker; a worker takes the front task and runs it
 * with the mutex released, so tasks can overlap and can submit more. stop first closes the intake,
 * then joins the workers and only then empties the deque.
 */
#include "platform/system/task_pool.hpp"

#include <exception>
#include <string>

#include "platform/system/fatal.hpp"

namespace nolva::system {

void run_guarded(PoolTask& task) noexcept {
  try {
    task();
  } catch (const std::exception& error) {
    fatal(std::string("a task ended with an exception: ") + error.what());
  } catch (...) {
    fatal("a task ended with an exception");
  }
}

TaskPool::TaskPool(unsigned workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::submit(PoolTask task) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  // Each worker is asked before any is joined, so they wind down together. The request also wakes
  // workers waiting with their stop token, so no notify is needed.
  for (auto& worker : workers_) worker.request_stop();
  workers_.clear();  // joins
  std::lock_guard lock(mutex_);
  queue_.clear();
}

void TaskPool::work(std::stop_token stop) {
  for (;;) {
    PoolTask task;
    {
      std::unique_lock lock(mutex_);
      // The wait also returns true when a stop finds tasks queued; those are dropped, not started.
      if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); }) || stop.stop_requested()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(task);
  }
}

}  // namespace nolva::system
