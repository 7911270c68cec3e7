#include "platform/webview2/loader.hpp"

#include <shobjidl.h>
#include <winver.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/system/last_error.hpp"
#include "platform/webview2/com_object.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/webview2/process_elevation.hpp"
#include "platform/webview2/runtime_locator.hpp"
#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

namespace {

std::optional<std::wstring> read_environment(std::wstring_view name) {
  const std::wstring key(name);
  // With no buffer the call returns the size including the terminator, while the second call
  // returns the length without it.
  const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), size);
  // A length of at least the size means the variable grew between the two calls. A variable that
  // is set but empty gives 0 here and counts as not set.
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

using OpenedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)>;

// Returns an owning handle that closes itself, or an empty one when the key cannot be opened for
// whatever reason, missing rights included.
OpenedKey open_key(RegistryRoot root, RegistryView view, std::wstring_view key) {
  HKEY opened = nullptr;
  // The flag selects the 32-bit registry view; without it the process reads its own default view.
  const REGSAM access = KEY_QUERY_VALUE | (view == RegistryView::wow32 ? KEY_WOW64_32KEY : 0);
  const std::wstring subkey(key);
  if (RegOpenKeyExW(root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, subkey.c_str(), 0,
                    access, &opened) != ERROR_SUCCESS) {
    return OpenedKey(nullptr, &RegCloseKey);
  }
  return OpenedKey(opened, &RegCloseKey);
}

std::optional<std::wstring> read_registry(RegistryRoot root, RegistryView view, std::wstring_view key,
                                          std::wstring_view value_name) {
  const OpenedKey key_handle = open_key(root, view, key);
  if (!key_handle) return std::nullopt;
  HKEY opened = key_handle.get();
  const std::wstring name(value_name);
  DWORD type = 0;
  DWORD bytes = 0;
  // This first query fetches only the type and the size; the data is read below, in a way that
  // suits the type.
  if (RegQueryValueExW(opened, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD) {
    DWORD number = 0;
    bytes = sizeof(number);
    if (RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Numbers are returned as decimal text, so callers deal with one kind of value: a DWORD of 1
    // becomes "1".
    return std::to_wstring(number);
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // Registry strings need not be stored with a terminator, and the byte count may be odd; the
  // extra character leaves room for both. References such as %NAME% in a REG_EXPAND_SZ value are
  // not expanded.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The byte count now holds what was actually read. "86.0" stored with its terminator is 10
  // bytes, so 5 characters, and stripping the trailing zero leaves 4.
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

bool registry_key_exists(RegistryRoot root, RegistryView view, std::wstring_view key) {
  return open_key(root, view, key) != nullptr;
}

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A folder of that name does not count as the file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Reads the product version text from a module's version resource; nullopt when the module has no
// such resource or no such entry.
std::optional<std::wstring> product_version(const std::wstring& module_path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(module_path.c_str(), &handle);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(module_path.c_str(), 0, size, data.data())) return std::nullopt;
  auto query = [&](const std::wstring& path) -> std::optional<std::wstring> {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), path.c_str(), &value, &length) || !value || length == 0) return std::nullopt;
    // The value points into the data buffer, which goes away with this function, so the text is
    // copied out.
    return std::wstring(static_cast<const wchar_t*>(value));
  };
  if (auto version = query(L"\\StringFileInfo\\040904B0\\ProductVersion")) return version;
  // A module localised otherwise names its string table in its translation list.
  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) &&
      translations && length >= sizeof(Translation)) {
    // Language and code page are each written as four hex digits: 0x0407 and 0x04b0 give
    // "\StringFileInfo\040704b0\ProductVersion". Only the first entry of the translation list is
    // tried.
    wchar_t path[64];
    std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations->language,
                  translations->code_page);
    return query(path);
  }
  return std::nullopt;
}

std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path is reported with a length equal to the buffer size, so only a smaller
    // length means that all of it fitted. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring app_user_model_id() {
  PWSTR id = nullptr;
  // The call fails when the process has not set an id explicitly, and the result is then empty. On
  // success the string is ours to free.
  if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || !id) return {};
  std::wstring out(id);
  CoTaskMemFree(id);
  return out;
}

bool remote_drive(wchar_t drive_letter) {
  // GetDriveTypeW expects a root path with its trailing backslash, such as "Z:\".
  const wchar_t root[] = {drive_letter, L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_REMOTE;
}

MachineView this_machine() {
  // The functions are matched to members by position, so this order must follow the declaration of
  // MachineView.
  MachineView machine{
      read_environment, read_registry, registry_key_exists, file_exists, product_version, remote_drive, {}, {},
      app_user_model_id};
  const auto exe = module_path();
  const auto slash = exe.find_last_of(L"\\/");
  // "C:\App\host.exe" splits into the folder "C:\App", without the backslash, and the name
  // "host.exe". Without a separator the folder stays empty.
  machine.exe_folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
  machine.exe_name = slash == std::wstring::npos ? exe : exe.substr(slash + 1);
  return machine;
}

// Maps a failed lookup to the HRESULT the callers return; kNetworkRuntimeFolder is the one that
// error_text later recognises and words itself.
HRESULT to_hresult(LocateFailure failure) {
  switch (failure) {
    case LocateFailure::not_supported:
      return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    case LocateFailure::network_location:
      return kNetworkRuntimeFolder;
    case LocateFailure::not_found:
      break;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The caller's options with the overriding arguments appended; everything else is read from the caller's object.
class ArgumentsAppendingOptions final : public ComObject<abi::ICoreWebView2EnvironmentOptions> {
 public:
  // The inner object may be null, when the caller passed no options; each method then answers with
  // a default of its own.
  ArgumentsAppendingOptions(ComPtr<abi::ICoreWebView2EnvironmentOptions> inner, std::wstring appended)
      : inner_(std::move(inner)), appended_(std::move(appended)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    std::wstring arguments;
    if (inner_) {
      CoTaskString own;
      // A failure of the caller's object is passed on unchanged, with the out-parameter already
      // null.
      if (HRESULT hr = inner_->get_AdditionalBrowserArguments(own.put()); FAILED(hr)) return hr;
      arguments.assign(own.view());
    }
    try {
      // The caller's arguments come first and the overriding ones last: "--a" and "--b" give "--a
      // --b". The space is left out when there is nothing before it.
      if (!arguments.empty()) arguments += L' ';
      arguments += appended_;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    *value = co_task_copy(arguments);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // Writes go to the caller's object and never touch the appended text, so a later get returns
    // the new value with that text still behind it. Without an inner object there is nowhere to
    // store it.
    return inner_ ? inner_->put_AdditionalBrowserArguments(value) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (inner_) return inner_->get_Language(value);
    if (value) *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return inner_ ? inner_->put_Language(value) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    // Without caller options the built-in version has to be supplied here, because the runtime
    // does not start without one.
    if (inner_) return inner_->get_TargetCompatibleBrowserVersion(value);
    if (!value) return E_POINTER;
    *value = co_task_copy(kTargetCompatibleBrowserVersion);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return inner_ ? inner_->put_TargetCompatibleBrowserVersion(value) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (inner_) return inner_->get_AllowSingleSignOnUsingOSPrimaryAccount(allow);
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    return inner_ ? inner_->put_AllowSingleSignOnUsingOSPrimaryAccount(allow) : E_NOTIMPL;
  }

 private:
  ComPtr<abi::ICoreWebView2EnvironmentOptions> inner_;
  std::wstring appended_;
};

using CreateInternal = HRESULT(STDMETHODCALLTYPE*)(BOOL check_running_instance, int runtime_type,
                                                   PCWSTR user_data_folder, IUnknown* environment_options,
                                                   abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

}  // namespace

Expected<std::wstring, HRESULT> available_browser_version(const wchar_t* browser_folder) {
  try {
    const auto machine = this_machine();
    const auto overrides = read_loader_overrides(machine, current_process_elevation());
    auto location = locate_runtime(machine, effective_browser_folder(overrides, browser_folder),
                                   overrides.least_stable_first, overrides.channels);
    if (!location) return Unexpected(to_hresult(location.error()));
    return std::move(location->version);
  } catch (...) {
    return Unexpected(E_OUTOFMEMORY);
  }
}

std::wstring effective_user_data_folder(const std::wstring& requested) {
  auto overrides = read_loader_overrides(this_machine(), current_process_elevation());
  return overrides.user_data_folder ? std::move(*overrides.user_data_folder) : requested;
}

HRESULT create_environment(const wchar_t* browser_folder, const wchar_t* user_data_folder,
                           abi::ICoreWebView2EnvironmentOptions* options,
                           abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  try {
    const auto machine = this_machine();
    const auto overrides = read_loader_overrides(machine, current_process_elevation());
    auto location = locate_runtime(machine, effective_browser_folder(overrides, browser_folder),
                                   overrides.least_stable_first, overrides.channels);
    if (!location) return to_hresult(location.error());

    // Loaded with its own folder first in the search path, so the runtime finds the modules beside it. Never
    // unloaded: the runtime keeps running code and windows in this process.
    HMODULE runtime = LoadLibraryExW(location->dll_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!runtime) return system::last_error_hresult();
    auto create = reinterpret_cast<CreateInternal>(
        reinterpret_cast<void*>(GetProcAddress(runtime, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

    ComPtr<abi::ICoreWebView2EnvironmentOptions> effective_options =
        ComPtr<abi::ICoreWebView2EnvironmentOptions>::retain(options);
    if (overrides.additional_arguments) {
      effective_options =
          make_com<ArgumentsAppendingOptions>(std::move(effective_options), *overrides.additional_arguments);
    }
    const std::wstring data_folder =
        overrides.user_data_folder ? *overrides.user_data_folder : (user_data_folder ? user_data_folder : L"");

    // The caller is handed the environment interface it asked for, whatever the runtime passes.
    auto forward = make_callback<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [inner = ComPtr<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler)](
            HRESULT result, abi::ICoreWebView2Environment* environment) -> HRESULT {
          ComPtr<abi::ICoreWebView2Environment> wanted;
          if (SUCCEEDED(result) && environment) {
            wanted = ComPtr<abi::ICoreWebView2Environment>::retain(environment).try_query<abi::ICoreWebView2Environment>();
            if (!wanted) result = E_NOINTERFACE;
          }
          return inner->Invoke(result, wanted.get());
        });

    // The first argument is a one-byte flag on the callee's side; a full-width 1 reads as true either way.
    return create(TRUE, location->fixed_version ? 1 : 0, data_folder.empty() ? nullptr : data_folder.c_str(),
                  effective_options.get(), forward.get());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Turns an HRESULT into one line of text for the user, with the system's own description where
// there is one.
std::string error_text(HRESULT hr) {
  if (hr == kNetworkRuntimeFolder) {
    return "WebView2 error: the fixed-version runtime folder is on a network path (a UNC path or a mapped network "
           "drive), from which the runtime cannot run; copy it to a local drive";
  }
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the cast of its address and LocalFree afterwards.
  // Inserts are ignored because no arguments are supplied for placeholders such as %1.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring description;
  if (length > 0 && buffer) description.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  // System messages usually end in a line break, which would split the text they are put into.
  while (!description.empty() &&
         (description.back() == L'\n' || description.back() == L'\r' || description.back() == L' ')) {
    description.pop_back();
  }
  if (description.empty()) {
    char code[32];
    // Padded to eight digits, so E_FAIL reads as 0x80004005. This branch also covers descriptions
    // that consisted of nothing but blanks and line breaks.
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
    return std::string("WebView2 error: unknown error ") + code;
  }
  return "WebView2 error: " + narrow(description);
}

}  // namespace nolva::webview2
