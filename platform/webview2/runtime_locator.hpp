#pragma once

// Finding the WebView2 runtime the way the vendor's loader does: the documented overrides (the environment
// variables, or the policy keys in the registry when none of the variables is set; for an elevated process the
// machine's policies only), then a fixed-version folder or the installed runtime's channels. Portable:
// the machine is seen only through MachineView, so the whole search is testable with a made-up machine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::webview2 {

enum class RegistryRoot { local_machine, current_user };
// The runtime's installer keeps its keys in the 32-bit view; policies live in the process's own view.
enum class RegistryView { native, wow32 };

// What the search reads from the machine. Every member must be set.
struct MachineView {
  // The value of an environment variable; nullopt when it is not set.
  std::function<std::optional<std::wstring>(std::wstring_view name)> environment;
  // A text (or number, as decimal text) value of the registry; nullopt when absent.
  std::function<std::optional<std::wstring>(RegistryRoot root, RegistryView view, std::wstring_view key,
                                            std::wstring_view value)>
      registry;
  // Whether a registry key exists: policy values are looked for only under a policy key that is there.
  std::function<bool(RegistryRoot root, RegistryView view, std::wstring_view key)> registry_key_exists;
  std::function<bool(const std::wstring& path)> file_exists;
  // The ProductVersion text of a module's version resource; nullopt when it has none.
  std::function<std::optional<std::wstring>(const std::wstring& module_path)> product_version;
  // Whether a drive letter names a network share (a mapped drive).
  std::function<bool(wchar_t drive_letter)> remote_drive;
  std::wstring exe_folder;  // folder of the running executable, without a trailing separator
  std::wstring exe_name;    // file name of the running executable, e.g. "nolva.exe"
  // The process's explicit application user model id, empty when it has none. Asked for only when a policy key
  // exists: reading it loads the shell library, which a machine without policies should not wait for.
  std::function<std::wstring()> app_user_model_id;
};

// Release channels of the installed runtime, in their most-stable-first order.
enum class Channel : std::uint8_t { stable, beta, dev, canary, internal };
inline constexpr unsigned all_channels = 0x1F;
[[nodiscard]] constexpr unsigned channel_bit(Channel channel) { return 1u << static_cast<unsigned>(channel); }

// Whether the process's token is elevated. An elevated process must not take its runtime, data folder or
// switches from what a standard user can set (the environment it inherits, the user's own policies): that would
// let the user's settings load a module of their choosing into an administrator's process.
enum class ProcessElevation { standard, elevated };

// The overrides in effect: from the environment variables when any of them is set, otherwise from the policies.
struct LoaderOverrides {
  std::optional<std::wstring> browser_folder;
  std::optional<std::wstring> user_data_folder;
  std::optional<std::wstring> additional_arguments;
  bool least_stable_first = false;
  unsigned channels = all_channels;
};

// Elevated, the environment variables and the user's (HKCU) policies are not read; the machine's (HKLM) policies
// still are, as the vendor's loader does from runtime 150 on.
[[nodiscard]] LoaderOverrides read_loader_overrides(const MachineView& machine, ProcessElevation elevation);

struct RuntimeLocation {
  std::wstring dll_path;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
  std::wstring version;   // "120.0.2210.144", with " beta", " dev", ... for a pre-release channel
  bool fixed_version = false;
};

enum class LocateFailure {
  not_found,         // no usable runtime
  not_supported,     // the browser folder names a browser installation, which cannot host web views
  network_location,  // the fixed-version folder is on a network share (UNC path or mapped drive)
};

// Searches for the runtime. `browser_folder` is the folder after overrides; empty means the installed runtime.
[[nodiscard]] Expected<RuntimeLocation, LocateFailure> locate_runtime(const MachineView& machine,
                                                                      std::wstring_view browser_folder,
                                                                      bool least_stable_first = false,
                                                                      unsigned channels = all_channels);

// The override text of `browser_folder` if any, otherwise the caller's folder.
[[nodiscard]] std::wstring effective_browser_folder(const LoaderOverrides& overrides, const wchar_t* requested);

}  // namespace nolva::webview2
