#pragma once

#include <string>
#include <string_view>

namespace nolva::windows {

// The dialog's content: the explanation and a link to the download page, as task-dialog markup.
[[nodiscard]] std::wstring missing_runtime_dialog_text(std::wstring_view download_url);

// Shows the missing-runtime task dialog (no owner, title "Error", error icon, one OK button) and returns when the
// user dismisses it. A click on the link opens the download page in the default browser and leaves the dialog
// open. A dialog the system cannot show is skipped: the caller's failure follows either way.
void show_missing_runtime_dialog(std::string_view download_url) noexcept;

}  // namespace nolva::windows
