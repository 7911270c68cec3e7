#include "platform/windows/failure_dialog.hpp"

#include "platform/base/utf16.hpp"
#include "platform/webview2/data_folder.hpp"
#include "platform/windows/task_dialog.hpp"

namespace nolva::windows {
namespace {

// The report is shown whatever it holds: ill-formed text becomes U+FFFD rather than mojibake.
std::wstring widened(std::string_view text) { return utf16::from_utf8<wchar_t>(text); }

}  // namespace

std::wstring creation_failure_advice(const webview2::CreationFailure& failure) {
  switch (failure.code) {
    case HRESULT_FROM_WIN32(ERROR_INVALID_STATE):
    case HRESULT_FROM_WIN32(ERROR_BUSY):
      return L"Another copy of this program, or one run by another user or with other settings, is using its data "
             L"folder: close it, then start this program again.";
    case E_ACCESSDENIED:
    case HRESULT_FROM_WIN32(ERROR_FILE_EXISTS): {
      const std::wstring folder =
          failure.data_folder.empty() ? webview2::runtime_default_data_folder() : failure.data_folder;
      return L"The data folder " + folder +
             L" cannot be written: make sure this user may create and change files there, then start this program "
             L"again.";
    }
    case E_FAIL:
      return L"The WebView2 Runtime refused to start: repair or reinstall it, or ask your administrator whether a "
             L"policy or security software blocks it.";
    default:
      return L"";
  }
}

std::wstring failure_dialog_text(std::string_view report, std::wstring_view advice) {
  std::wstring text = widened(report);
  if (!advice.empty()) {
    text += L"\n\n";
    text += advice;
  }
  return text;
}

bool has_interactive_desktop() noexcept {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  return station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

void show_failure_dialog(std::string_view title, const std::wstring& text) noexcept {
  try {
    auto* task_dialog = find_task_dialog();
    if (!task_dialog) return;
    const std::wstring caption = widened(title);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    // However the dialog ends, the fatal end follows it.
    task_dialog(&config, nullptr, nullptr, nullptr);
  } catch (...) {
    // Out of memory while building the texts: no dialog, the failure follows.
  }
}

}  // namespace nolva::windows
