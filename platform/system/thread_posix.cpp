/*
 * Starts, joins and detaches threads through pthreads. start passes a heap-allocated Start to
 * thread_entry, which takes ownership and hands the contents to run_thread_body. While joinable_
 * is true the native thread still has to be joined or detached; join and release both clear it.
 */
#include <pthread.h>

#include <memory>

#include "platform/system/system_error.hpp"
#include "platform/system/thread.hpp"

namespace nolva::system {
namespace {

struct Start {
  Thread::Options options;
  std::function<void()> body;
};

extern "C" void* thread_entry(void* argument) {
  const std::unique_ptr<Start> start(static_cast<Start*>(argument));
  run_thread_body(start->options, start->body);
  return nullptr;
}

}  // namespace

Expected<Thread> Thread::start(Options options, std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return fail(describe_system_error(error));
  // glibc maps the whole stack at once without committing it: the size is a reservation.
  int error = pthread_attr_setstacksize(&attributes, options.stack_reservation);
  auto start = std::make_unique<Start>(Start{std::move(options), std::move(body)});
  pthread_t native{};
  // An error from setting the stack size skips creation, yet still passes the destroy call below
  // before it is returned.
  if (error == 0) error = pthread_create(&native, &attributes, thread_entry, start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(describe_system_error(error));
  start.release();  // owned by the new thread now
  return Thread(static_cast<std::uintptr_t>(native), true);
}

Expected<void> Thread::join() {
  if (!joinable_) return fail(describe_system_error(EINVAL));
  // Cleared before the wait, so after a failed join the destructor does not detach and a second
  // join is refused.
  joinable_ = false;
  if (const int error = pthread_join(static_cast<pthread_t>(native_), nullptr); error != 0) {
    return fail(describe_system_error(error));
  }
  return {};
}

void Thread::release() noexcept {
  if (joinable_) pthread_detach(static_cast<pthread_t>(native_));
  joinable_ = false;
}

}  // namespace nolva::system
