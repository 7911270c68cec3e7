#include "platform/windows/task_pool.hpp"

#include <exception>
#include <string>

#include "platform/system/fatal.hpp"

namespace nolva::windows {

void run_guarded(shell::Task& task) noexcept {
  // Tasks run inside the window procedure or on pool threads; an exception must not unwind through the system's
  // code. One that escapes is a fault of the program, and the program ends the way it ends for faults.
  try {
    task();
  } catch (const std::exception& error) {
    system::fatal(std::string("a task ended with an exception: ") + error.what());
  } catch (...) {
    system::fatal("a task ended with an exception");
  }
}

TaskPool::TaskPool(unsigned workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

TaskPool::~TaskPool() {
  for (auto& worker : workers_) worker.request_stop();
  ready_.notify_all();
  workers_.clear();
}

void TaskPool::submit(shell::Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::work(std::stop_token stop) {
  for (;;) {
    shell::Task task;
    {
      std::unique_lock lock(mutex_);
      if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(task);
  }
}

}  // namespace nolva::windows
