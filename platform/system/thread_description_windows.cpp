#include <windows.h>

#include "platform/system/system_error.hpp"
#include "platform/system/thread_description.hpp"

namespace nolva::system {

Expected<void> set_system_thread_description(const std::string& description) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems simply have no descriptions.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description == nullptr) return fail("SetThreadDescription is not available");
  auto wide = utf8_to_utf16(description);
  if (!wide) return Unexpected(std::move(wide).error());
  // Success is any non-negative HRESULT: not every implementation answers S_OK.
  const HRESULT result = set_description(GetCurrentThread(), wide->c_str());
  if (!SUCCEEDED(result)) return fail("SetThreadDescription failed: " + describe_system_error(result));
  return {};
}

}  // namespace nolva::system
