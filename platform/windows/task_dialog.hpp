#pragma once

// The system's task dialog, looked up rather than linked.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

namespace nolva::windows {

using TaskDialogIndirectFn = HRESULT WINAPI(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Null when this process has no task dialogs (an older common-controls library).
[[nodiscard]] TaskDialogIndirectFn* find_task_dialog() noexcept;

}  // namespace nolva::windows
