#pragma once

// A folder the program's web view can keep its data in: created when missing, and a folder this user may write
// into. The runtime is given nothing else, so it never falls back to a folder of its own choosing.

#include <windows.h>

#include <string>

#include "platform/base/expected.hpp"

namespace nolva::windows {

struct FolderProblem {
  // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when something other than a folder is in its place, E_ACCESSDENIED for
  // any other reason it cannot be created or written.
  HRESULT code = E_ACCESSDENIED;
  std::string message;  // "the data folder <path> cannot be used: <the system's description>"
};

[[nodiscard]] Expected<void, FolderProblem> make_usable_folder(const std::wstring& folder);

}  // namespace nolva::windows
