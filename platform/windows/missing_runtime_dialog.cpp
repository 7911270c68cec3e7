#include "platform/windows/missing_runtime_dialog.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include "platform/system/system_error.hpp"
#include "platform/windows/task_dialog.hpp"

namespace nolva::windows {
namespace {

struct DialogState {
  std::wstring url;
};

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR data) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    const auto& state = *reinterpret_cast<const DialogState*>(data);
    // The only link is ours; open exactly the configured address, never text taken from the markup.
    if (state.url == reinterpret_cast<const wchar_t*>(lparam)) {
      ShellExecuteW(nullptr, nullptr, state.url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_FALSE;  // keep the dialog open
  }
  return S_OK;
}

}  // namespace

std::wstring missing_runtime_dialog_text(std::wstring_view download_url) {
  std::wstring text =
      L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <A HREF=\"";
  text += download_url;
  text += L"\">";
  text += download_url;
  text += L"</A>\n\nYou may have it installed on another user account, but it is not available for this one.";
  return text;
}

void show_missing_runtime_dialog(std::string_view download_url) noexcept {
  try {
    auto* task_dialog = find_task_dialog();
    if (!task_dialog) return;
    auto url = system::utf8_to_utf16(download_url);
    if (!url) return;
    DialogState state{std::move(*url)};
    const std::wstring content = missing_runtime_dialog_text(state.url);

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = &on_dialog_event;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&state);
    // The result is not examined: however the dialog ends, start-up ends after it.
    task_dialog(&config, nullptr, nullptr, nullptr);
  } catch (...) {
    // Out of memory while building the texts: no dialog, the failure follows.
  }
}

}  // namespace nolva::windows
