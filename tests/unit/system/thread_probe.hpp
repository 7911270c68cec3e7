#pragma once

// Reads back, from inside a thread, what the system knows about it: its description, the size of its stack
// reservation, and (later, from another thread) whether it has ended.

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nolva::test {

inline std::string os_thread_description() {
#ifdef _WIN32
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get_description == nullptr) return "<GetThreadDescription missing>";
  PWSTR wide = nullptr;
  if (!SUCCEEDED(get_description(GetCurrentThread(), &wide)) || wide == nullptr) return "<no description>";
  std::string text;
  for (const wchar_t* c = wide; *c != 0; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
  LocalFree(wide);
  return text;
#else
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "<no description>";
  return name;
#endif
}

// The address space set aside for this thread's stack, committed or not.
inline std::size_t stack_reservation() {
#ifdef _WIN32
  MEMORY_BASIC_INFORMATION region{};
  int local = 0;
  if (VirtualQuery(&local, &region, sizeof region) == 0) return 0;
  const auto base = static_cast<char*>(region.AllocationBase);
  std::size_t total = 0;
  for (char* at = base; VirtualQuery(at, &region, sizeof region) != 0 && region.AllocationBase == base;
       at += region.RegionSize) {
    total += region.RegionSize;
  }
  return total;
#else
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
#endif
}

// Taken on a thread; asked later, from elsewhere, whether that thread ends. A joined thread can still be listed
// by the system for a moment (Linux reaps it after join returns), so ended() waits for it, up to a bound far
// beyond any machine's load.
class ThreadExitProbe {
  static constexpr unsigned long kEndBoundMs = 60'000;

 public:
  ThreadExitProbe() = default;
  ThreadExitProbe(const ThreadExitProbe&) = delete;
  ThreadExitProbe& operator=(const ThreadExitProbe&) = delete;
#ifdef _WIN32
  ~ThreadExitProbe() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  void take_current() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle_, SYNCHRONIZE, FALSE, 0);
  }
  [[nodiscard]] bool taken() const { return handle_ != nullptr; }
  [[nodiscard]] bool ended() const { return WaitForSingleObject(handle_, kEndBoundMs) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_ = nullptr;
#else
  void take_current() { tid_ = gettid(); }
  [[nodiscard]] bool taken() const { return tid_ != 0; }
  [[nodiscard]] bool ended() const {
    const std::string entry = "/proc/self/task/" + std::to_string(tid_);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndBoundMs);
    for (;;) {
      struct stat info {};
      if (::stat(entry.c_str(), &info) != 0) return true;
      if (std::chrono::steady_clock::now() > bound) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  pid_t tid_ = 0;
#endif
};

}  // namespace nolva::test
