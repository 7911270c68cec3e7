#include "platform/webview2/data_folder.hpp"

#include <shlobj.h>

#include <vector>

#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

std::wstring resolve_data_folder(const shell::WebViewSpec& view_spec) {
  if (view_spec.data_directory) return widen(*view_spec.data_directory);
  if (view_spec.app_identifier.empty()) return {};
  PWSTR base = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)) && base) {
    folder = std::wstring(base) + L"\\" + widen(view_spec.app_identifier);
  }
  CoTaskMemFree(base);
  return folder;
}

std::wstring runtime_default_data_folder() {
  std::vector<wchar_t> path(MAX_PATH);
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) return std::wstring(path.data(), length) + L".WebView2";
    path.resize(path.size() * 2);
  }
}

}  // namespace nolva::webview2
