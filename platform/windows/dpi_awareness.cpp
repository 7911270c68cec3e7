/*
 * Tries process-wide DPI functions from newest to oldest, each looked up at run time, and stops at
 * the first that reports success.
 */
#include "platform/windows/dpi_awareness.hpp"

#include "platform/windows/system_function.hpp"

namespace nolva::windows {
namespace {

// Declared here because the oldest systems' headers lack them.
using DpiAwarenessContext = HANDLE;
// The cast through INT_PTR sign-extends -4 to the full handle width on 64-bit.
const auto kPerMonitorAwareV2 = reinterpret_cast<DpiAwarenessContext>(static_cast<INT_PTR>(-4));
const auto kPerMonitorAware = reinterpret_cast<DpiAwarenessContext>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;

using SetProcessDpiAwarenessContextFn = BOOL WINAPI(DpiAwarenessContext);
using SetProcessDpiAwarenessFn = HRESULT WINAPI(int);
using SetProcessDpiAwareFn = BOOL WINAPI();

}  // namespace

void make_process_dpi_aware() noexcept {
  if (auto* set_context =
          find_system_function<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set_context(kPerMonitorAwareV2) || set_context(kPerMonitorAware)) return;
  }
  if (auto* set_awareness = find_system_function<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    // An HRESULT signals success with zero, so the plain truth test used on the BOOL above would
    // read it backwards.
    if (SUCCEEDED(set_awareness(kProcessPerMonitorDpiAware))) return;
  }
  if (auto* set_aware = find_system_function<SetProcessDpiAwareFn>(L"user32.dll", "SetProcessDPIAware")) {
    // The result is ignored because no older function is left to try.
    set_aware();
  }
}

}  // namespace nolva::windows
