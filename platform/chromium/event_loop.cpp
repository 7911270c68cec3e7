/*
 * Runs tasks, timers and descriptor callbacks on one thread, with poll as the single place where
 * it waits. Other threads reach it through TaskQueue, whose eventfd makes poll return. Each pass
 * of run() takes the posted tasks, then the due timers, then the ready descriptors, checking for
 * an exit request between callbacks.
 */
#include "platform/chromium/event_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace nolva::chromium {

TaskQueue::TaskQueue() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TaskQueue::~TaskQueue() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void TaskQueue::post(shell::Task task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    tasks_.push_back(std::move(task));
  }
  // Adds one to the eventfd counter; several posts add up, and a single read in take() resets them
  // all.
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
}

void TaskQueue::close() {
  std::deque<shell::Task> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);  // destroyed after the lock is released: a task's captures may post again
}

std::deque<shell::Task> TaskQueue::take() {
  std::uint64_t count = 0;
  // The signal is cleared before the tasks are taken. A post in between costs at most one needless
  // wake-up; in the reverse order its signal could be lost while its task stayed queued.
  [[maybe_unused]] auto read = ::read(wake_fd_, &count, sizeof count);
  std::lock_guard lock(mutex_);
  return std::exchange(tasks_, {});
}

PollEventLoop::PollEventLoop(unsigned pool_workers) : pool_(pool_workers) {}

PollEventLoop::~PollEventLoop() {
  // Workers are stopped while the queue is still open; afterwards, posts from holders of the
  // shared queue are dropped.
  pool_.stop();
  queue_->close();
}

void PollEventLoop::exit(int code) {
  exit_code_ = code;
  // Set before the post, or the loop could consume the wake-up, see no request and sleep again.
  exit_requested_ = true;
  queue_->post([] {});  // wakes the loop
}

void PollEventLoop::watch(int fd, short events, FdCallback on_ready) {
  watches_[fd] = Watch{events, std::make_shared<FdCallback>(std::move(on_ready))};
}

void PollEventLoop::set_events(int fd, short events) {
  if (auto it = watches_.find(fd); it != watches_.end()) it->second.events = events;
}

void PollEventLoop::unwatch(int fd) { watches_.erase(fd); }

std::uint64_t PollEventLoop::after(std::chrono::milliseconds delay, shell::Task task) {
  const auto id = next_timer_++;
  timers_.emplace(Clock::now() + delay, std::pair{id, std::move(task)});
  return id;
}

void PollEventLoop::cancel(std::uint64_t timer) {
  // An id that is unknown or has already fired matches nothing.
  std::erase_if(timers_, [timer](const auto& entry) { return entry.second.first == timer; });
}

int PollEventLoop::run() {
  thread_ = std::this_thread::get_id();
  std::vector<pollfd> fds;
  while (!exit_requested_) {
    int timeout = -1;
    if (!timers_.empty()) {
      // Rounded up: 0.4 ms left becomes 1, whereas truncating to 0 would spin until the timer is
      // due. Overdue timers are held at 0, since a negative timeout means no limit.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    }
    fds.clear();
    fds.push_back(pollfd{queue_->wake_fd(), POLLIN, 0});
    for (const auto& [fd, watch] : watches_) fds.push_back(pollfd{fd, watch.events, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

    for (auto& task : queue_->take()) {
      if (exit_requested_) break;
      task();
    }
    while (!exit_requested_ && !timers_.empty() && timers_.begin()->first <= Clock::now()) {
      // Moved out and erased first, because the task may add or cancel timers itself.
      auto task = std::move(timers_.begin()->second.second);
      timers_.erase(timers_.begin());
      task();
    }
    for (std::size_t i = 1; i < fds.size() && !exit_requested_; ++i) {
      if (fds[i].revents == 0) continue;
      // fds is a snapshot from before the callbacks ran, so each descriptor is looked up again.
      auto it = watches_.find(fds[i].fd);
      if (it == watches_.end()) continue;   // unwatched by an earlier callback
      auto callback = it->second.on_ready;  // keeps it alive while it runs
      (*callback)(fds[i].revents);
    }
  }
  return exit_code_;
}

}  // namespace nolva::chromium
