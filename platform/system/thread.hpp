#pragma once

// A thread with a given stack reservation and description. The reservation is address space set aside for the
// stack; the system commits pages only as the stack grows into them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/expected.hpp"

namespace nolva::system {

class Thread {
 public:
  struct Options {
    std::string description;
    std::size_t stack_reservation = 0;
  };

  // The body runs after the thread has described itself. An exception escaping it is fatal on that thread.
  // The error carries the system's description of why the thread could not be created.
  static Expected<Thread> start(Options options, std::function<void()> body);

  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread that was never joined keeps running, detached.
  ~Thread();

  // Waits without a time limit for the thread to end and releases it; the error carries the system's
  // description. Joining twice is an error.
  Expected<void> join();

  [[nodiscard]] bool joinable() const noexcept { return joinable_; }

 private:
  Thread(std::uintptr_t native, bool joinable) : native_(native), joinable_(joinable) {}
  void release() noexcept;

  std::uintptr_t native_ = 0;  // HANDLE or pthread_t
  bool joinable_ = false;
};

// What the new thread runs: description, body, and the fatal report for an escaping exception.
void run_thread_body(const Thread::Options& options, const std::function<void()>& body) noexcept;

}  // namespace nolva::system
