#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "platform/system/secure_random.hpp"

namespace nolva::system {
namespace {

// ProcessPrng (Windows 10 and later) is exported only by bcryptprimitives.dll and cannot fail. It is looked up
// at run time: an executable importing it does not even start on systems that lack it.
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFn find_process_prng() {
  const HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<ProcessPrngFn>(reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
}

}  // namespace

Expected<void> fill_secure_random(std::span<std::uint8_t> bytes) {
  static const ProcessPrngFn process_prng = find_process_prng();
  if (process_prng != nullptr) {
    if (!process_prng(bytes.data(), bytes.size())) return fail("ProcessPrng failed");
    return {};
  }
  while (!bytes.empty()) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 0x40000000));
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char text[64];
      std::snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lX",
                    static_cast<unsigned long>(status));
      return fail(text);
    }
    bytes = bytes.subspan(chunk);
  }
  return {};
}

}  // namespace nolva::system
