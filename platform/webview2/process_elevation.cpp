#include "platform/webview2/process_elevation.hpp"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace nolva::webview2 {

ProcessElevation current_process_elevation() noexcept {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return ProcessElevation::elevated;
  const std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)> owned(token, &CloseHandle);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size)) {
    return ProcessElevation::elevated;
  }
  return elevation.TokenIsElevated ? ProcessElevation::elevated : ProcessElevation::standard;
}

}  // namespace nolva::webview2
