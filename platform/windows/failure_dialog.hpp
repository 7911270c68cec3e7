#pragma once

// The dialog that tells the user why start-up failed, before the fatal end: a program without a console has no
// other way to show its report.

#include <string>
#include <string_view>

#include "platform/webview2/web_view.hpp"

namespace nolva::windows {

// One sentence on what to do for the known causes of a failed web-view creation; empty for any other.
[[nodiscard]] std::wstring creation_failure_advice(const webview2::CreationFailure& failure);

// The report, then the advice (when there is one) after an empty line.
[[nodiscard]] std::wstring failure_dialog_text(std::string_view report, std::wstring_view advice);

// Whether the process runs on a window station the user sees: not so for a service or a non-interactive run.
[[nodiscard]] bool has_interactive_desktop() noexcept;

// A task dialog with no owner, the title, the error icon, the text and one OK button; returns when it is
// dismissed. A dialog the system cannot show is skipped.
void show_failure_dialog(std::string_view title, const std::wstring& text) noexcept;

}  // namespace nolva::windows
