#include <windows.h>

#include <algorithm>

#include "platform/system/fatal.hpp"

namespace nolva::system {
namespace {
constexpr unsigned kFastFailFatalAppExit = 7;
constexpr DWORD kStatusStackBufferOverrun = 0xC0000409;
}  // namespace

[[noreturn]] void fail_fast() noexcept {
#if defined(_MSC_VER)
  __fastfail(kFastFailFatalAppExit);
#else
  // The fail-fast service is interrupt 0x29 with the code in ecx; MinGW-w64 10 offers no intrinsic for it.
  __asm__ __volatile__("int $0x29" : : "c"(kFastFailFatalAppExit) : "memory");
#endif
  // Not reached on any system that implements fail-fast; end with the status it would have recorded.
  TerminateProcess(GetCurrentProcess(), kStatusStackBufferOverrun);
#if defined(_MSC_VER)
  __assume(0);
#else
  __builtin_unreachable();
#endif
}

void write_standard_error(std::string_view text) noexcept {
  const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;  // a windowed program started without one
  while (!text.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (!WriteFile(stream, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace nolva::system
