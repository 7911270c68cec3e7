#pragma once

// Functions that older Windows versions (and Wine) may lack are looked up at run time, so the program starts
// everywhere and simply skips what is missing.

#include <windows.h>

namespace nolva::windows {

// The function of that name from an already loaded or loadable system library, or nullptr.
template <class Function>
Function* find_system_function(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (!module) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  // GetProcAddress returns a generic function pointer; the caller names the real type.
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace nolva::windows
