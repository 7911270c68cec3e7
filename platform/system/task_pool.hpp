#pragma once

// The shells' asynchronous task pool: a few worker threads that take tasks in submission order as they become
// free. A task that throws ends the program through the fatal path: tasks run on the pool's threads or inside
// the system's window procedure, where an exception must not unwind.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nolva::system {

using PoolTask = std::function<void()>;

// Runs the task; an exception escaping it is fatal.
void run_guarded(PoolTask& task) noexcept;

class TaskPool {
 public:
  explicit TaskPool(unsigned workers);
  ~TaskPool();  // stops
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(PoolTask task);
  // Lets running tasks end, joins the workers and drops the tasks not started; later submissions never run. Called
  // before what the tasks may reach goes away. Not from a task of this pool.
  void stop();

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<PoolTask> queue_;
  bool stopped_ = false;
  std::vector<std::jthread> workers_;  // last: joined before the queue goes
};

}  // namespace nolva::system
