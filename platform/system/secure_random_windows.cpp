#include <windows.h>
// windows.h first: ntsecapi.h relies on its types.
#include <ntsecapi.h>

#include <algorithm>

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
  // RtlGenRandom draws from the same system generator and lives in advapi32, which is loaded already; bcrypt
  // would be loaded (and its provider set up) for a few bytes.
  while (!bytes.empty()) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 0x40000000));
    if (!RtlGenRandom(bytes.data(), chunk)) return fail("RtlGenRandom failed");
    bytes = bytes.subspan(chunk);
  }
  return {};
}

}  // namespace nolva::system
