#include "platform/windows/task_dialog.hpp"

namespace nolva::windows {

TaskDialogIndirectFn* find_task_dialog() noexcept {
  // Version 6 of the common controls is the one with task dialogs. A plain LoadLibraryW goes through the
  // manifest's activation context and so finds version 6; looking the function up keeps a process that got an
  // older version from failing to load at all.
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFn*>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace nolva::windows
