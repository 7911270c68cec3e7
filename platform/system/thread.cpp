/*
 * Moves threads between Thread objects and runs a new thread's body. A moved-from object has
 * joinable_ false, so just one object joins or releases a given thread.
 */
#include "platform/system/thread.hpp"

#include <exception>
#include <new>
#include <utility>

#include "platform/system/fatal.hpp"
#include "platform/system/thread_description.hpp"

namespace nolva::system {

Thread::Thread(Thread&& other) noexcept
    : native_(std::exchange(other.native_, 0)), joinable_(std::exchange(other.joinable_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // The thread held so far is let go, still running, before its handle is overwritten.
    release();
    native_ = std::exchange(other.native_, 0);
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

Thread::~Thread() { release(); }

void run_thread_body(const Thread::Options& options, const std::function<void()>& body) noexcept {
  // A system without thread descriptions is no reason to stop; the report name is recorded regardless.
  (void)describe_current_thread(options.description);
  try {
    body();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first.
    fatal("out of memory");
  } catch (const std::exception& error) {
    fatal(error.what());
  } catch (...) {
    fatal("unknown exception");
  }
}

}  // namespace nolva::system
