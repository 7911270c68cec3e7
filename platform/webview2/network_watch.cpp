#include "platform/webview2/network_watch.hpp"

#include <windows.h>

namespace nolva::webview2 {

namespace {

// From the system's netioapi.h, which the toolchain's headers may lack.
enum ConnectivityLevel : INT32 { kUnknown = 0, kNone = 1, kLocalAccess = 2, kInternetAccess = 3, kConstrained = 4 };
struct ConnectivityHint {
  INT32 level;
  INT32 cost;
  BOOLEAN approaching_data_limit;
  BOOLEAN over_data_limit;
  BOOLEAN roaming;
};
using HintCallback = VOID(WINAPI*)(PVOID context, ConnectivityHint hint);
using NotifyHintChangeFn = DWORD(WINAPI*)(HintCallback callback, PVOID context, BOOLEAN initial, PHANDLE handle);
using CancelNotifyFn = DWORD(WINAPI*)(HANDLE handle);

HMODULE ip_helper() {
  static const HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module;
}

template <class Fn>
Fn find(const char* name) {
  const HMODULE module = ip_helper();
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

struct NetworkWatch::Context {
  std::function<void()> reachable;

  static VOID WINAPI hint_changed(PVOID context, ConnectivityHint hint) {
    if (hint.level == kLocalAccess || hint.level == kInternetAccess || hint.level == kConstrained) {
      static_cast<Context*>(context)->reachable();
    }
  }
};

NetworkWatch::NetworkWatch(std::function<void()> reachable) : context_(new Context{std::move(reachable)}) {
  static const auto notify = find<NotifyHintChangeFn>("NotifyNetworkConnectivityHintChange");
  if (!notify) return;
  HANDLE handle = nullptr;
  if (notify(&Context::hint_changed, context_.get(), FALSE, &handle) == NO_ERROR) handle_ = handle;
}

// Cancelling waits for a callback under way, so the context outlives every call into it.
NetworkWatch::~NetworkWatch() {
  static const auto cancel = find<CancelNotifyFn>("CancelMibChangeNotify2");
  if (handle_ && cancel) cancel(handle_);
}

}  // namespace nolva::webview2
