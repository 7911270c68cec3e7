#include "platform/windows/usable_folder.hpp"

#include <shlobj.h>

#include "platform/system/system_error.hpp"

namespace nolva::windows {

namespace {

Unexpected<FolderProblem> problem(const std::wstring& folder, HRESULT code, DWORD system_error) {
  return Unexpected(FolderProblem{code, "the data folder " + system::utf16_to_utf8(folder) + " cannot be used: " +
                                            system::describe_system_error(HRESULT_FROM_WIN32(system_error))});
}

}  // namespace

Expected<void, FolderProblem> make_usable_folder(const std::wstring& folder) {
  const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return problem(folder, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), ERROR_FILE_EXISTS);
  }
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) {
    return problem(folder, E_ACCESSDENIED, static_cast<DWORD>(created));
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return problem(folder, E_ACCESSDENIED, GetLastError());
  // Whether this user may write there is the file system's to say (permissions, a read-only medium, a full
  // disk), so it is asked with a file that goes as soon as it is closed.
  const std::wstring probe = folder + L"\\nolva-write-check-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return problem(folder, E_ACCESSDENIED, GetLastError());
  CloseHandle(file);
  return {};
}

}  // namespace nolva::windows
