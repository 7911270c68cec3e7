#pragma once

// The error code of a Win32 call that has just failed (Windows only).

#include <windows.h>

namespace nolva::system {

// A failed call that left no last error still failed: E_FAIL rather than a code that reads as success.
[[nodiscard]] inline HRESULT hresult_from_last_error(DWORD error) noexcept {
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

[[nodiscard]] inline HRESULT last_error_hresult() noexcept { return hresult_from_last_error(GetLastError()); }

}  // namespace nolva::system
