/*
 * Creates, joins and lets go of a Win32 thread whose handle is kept as an integer. start passes
 * options and body to the new thread in a heap object, which thread_entry takes over and frees
 * once the body has run. joinable_ stands for ownership of the open handle: join and release both
 * clear it, so neither closes a handle the other has closed.
 */
#include <windows.h>

#include <memory>

#include "platform/system/last_error.hpp"
#include "platform/system/system_error.hpp"
#include "platform/system/thread.hpp"

namespace nolva::system {
namespace {

struct Start {
  Thread::Options options;
  std::function<void()> body;
};

DWORD WINAPI thread_entry(void* argument) {
  const std::unique_ptr<Start> start(static_cast<Start*>(argument));
  run_thread_body(start->options, start->body);
  return 0;
}

HANDLE handle_of(std::uintptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

Expected<Thread> Thread::start(Options options, std::function<void()> body) {
  // Zero, the default in Options, makes CreateThread use the executable's default reservation.
  const SIZE_T reservation = options.stack_reservation;
  auto start = std::make_unique<Start>(Start{std::move(options), std::move(body)});
  // With STACK_SIZE_PARAM_IS_A_RESERVATION the size is the reserve; the commit stays the executable's default.
  const HANDLE handle =
      CreateThread(nullptr, reservation, thread_entry, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) return fail(describe_system_error(last_error_hresult()));
  // The thread may have freed the object already; release only gives up the pointer and does not
  // touch it. On the failure path above, the unique_ptr still frees it.
  start.release();  // owned by the new thread now
  return Thread(reinterpret_cast<std::uintptr_t>(handle), true);
}

Expected<void> Thread::join() {
  if (!joinable_) return fail(describe_system_error(ERROR_INVALID_HANDLE));
  // Cleared before the wait, so a failed join uses up the handle as well.
  joinable_ = false;
  const HANDLE handle = handle_of(native_);
  const DWORD waited = WaitForSingleObject(handle, INFINITE);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = waited == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
  CloseHandle(handle);
  if (waited != WAIT_OBJECT_0) {
    return fail(describe_system_error(static_cast<long>(error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION)));
  }
  return {};
}

void Thread::release() noexcept {
  if (joinable_) CloseHandle(handle_of(native_));
  joinable_ = false;
}

}  // namespace nolva::system
