#include "platform/windows/single_instance.hpp"

#include <cstdint>
#include <vector>

#include "platform/system/system_error.hpp"

namespace nolva::windows {

namespace {

constexpr wchar_t kWindowClass[] = L"NolvaDataFolderOwner";

UINT bring_to_front_message() {
  static const UINT message = RegisterWindowMessageW(L"Nolva.BringToFront");
  return message;
}

// The first run may still be starting: its window follows its mutex closely, so it is looked for a while.
HWND find_owner(const std::wstring& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, name.c_str())) return window;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace

std::wstring SingleInstance::name_for(const std::wstring& folder) {
  // One folder however it is written: full path, no trailing separator, case folded as the file system does.
  std::vector<wchar_t> full(MAX_PATH);
  DWORD length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  std::wstring path = length > 0 && length < full.size() ? std::wstring(full.data(), length) : folder;
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  // FNV-1a over the UTF-16 units: a short name, the same in every run.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (wchar_t unit : path) {
    hash = (hash ^ static_cast<std::uint16_t>(unit)) * 0x100000001b3ULL;
  }
  wchar_t hex[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = L"0123456789abcdef"[hash & 0xF];
  hex[16] = L'\0';
  return std::wstring(L"Nolva.DataFolder.") + hex;
}

Expected<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::wstring& folder,
                                                                std::function<void()> bring_to_front) {
  const std::wstring name = name_for(folder);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (!mutex) {
    return fail("failed to claim the data folder " + system::utf16_to_utf8(folder) + ": " +
                system::describe_system_error(HRESULT_FROM_WIN32(GetLastError())));
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    if (HWND owner = find_owner(name)) {
      // Only a process that has the foreground right can hand it on; the user just started this one, so it has.
      DWORD process = 0;
      GetWindowThreadProcessId(owner, &process);
      if (process) AllowSetForegroundWindow(process);
      SendMessageTimeoutW(owner, bring_to_front_message(), 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    }
    return std::unique_ptr<SingleInstance>();
  }

  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->mutex_ = mutex;
  self->bring_to_front_ = std::move(bring_to_front);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &SingleInstance::window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("failed to claim the data folder " + system::utf16_to_utf8(folder) + ": no window class");
  }
  // Without its window a later run cannot reach this one, but still finds the folder held and ends.
  self->window_ =
      CreateWindowExW(0, kWindowClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (self->window_) SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  return self;
}

SingleInstance::~SingleInstance() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (mutex_) CloseHandle(mutex_);
}

LRESULT CALLBACK SingleInstance::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == bring_to_front_message()) {
    auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->bring_to_front_) self->bring_to_front_();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace nolva::windows
