#pragma once

// Our own WebView2 loader: finds the runtime and starts it, as the vendor's loader library would, without it.
//
//   nolva::webview2::available_browser_version(browser_folder)
//       The runtime availability check (the loader's GetAvailableCoreWebView2BrowserVersionString): the version
//       of the runtime that environment creation would use, or HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when no
//       runtime is installed. Pass nullptr for the installed runtime. Touches no COM; callable before the window
//       thread's apartment exists.
//
//   nolva::webview2::create_environment(browser_folder, user_data_folder, options, handler)
//       The loader's CreateCoreWebView2EnvironmentWithOptions: same arguments, same results. Call it on a
//       single-threaded apartment thread that pumps messages; `handler` is invoked on it later.
//
//   nolva::webview2::error_text(hr)
//       "WebView2 error: " followed by the system's description of the status code (ours for kNetworkRuntimeFolder).
//
// Both searches honour the vendor's documented overrides: the environment variables
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, WEBVIEW2_USER_DATA_FOLDER, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS (appended
// to the options' arguments), WEBVIEW2_CHANNEL_SEARCH_KIND ("1": least stable channel first) and
// WEBVIEW2_RELEASE_CHANNELS; when none of them is set, the matching policy values under
// Software\Policies\Microsoft\Edge\WebView2 (machine, then user). The deprecated release-channel preference
// (WEBVIEW2_RELEASE_CHANNEL_PREFERENCE and its policy) is ignored. In an elevated process neither the variables
// nor the user's policies are read, only the machine's: as the vendor's own loader, so that a standard user's
// settings cannot choose the module an administrator's process loads.

#include <string>

#include "platform/base/expected.hpp"
#include "platform/webview2/abi/environment.hpp"
#include "platform/webview2/abi/handlers.hpp"

namespace nolva::webview2 {

// Our own status code (customer bit set, so no system code shares it): the fixed-version runtime folder is on a
// UNC path or a mapped network drive. error_text() describes it.
inline constexpr HRESULT kNetworkRuntimeFolder = static_cast<HRESULT>(0xA0040001);

[[nodiscard]] Expected<std::wstring, HRESULT> available_browser_version(const wchar_t* browser_folder);

// Errors, as the vendor documents them: E_POINTER without a handler; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
// when no runtime is found; HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for a browser folder inside a browser
// installation ("\Edge\Application\"); the module's load error; otherwise whatever the runtime returns. And one of
// ours: kNetworkRuntimeFolder for a fixed-version folder on a network share, from which the vendor says its
// runtime cannot run. The runtime's module stays loaded for the life of the process.
[[nodiscard]] HRESULT create_environment(const wchar_t* browser_folder, const wchar_t* user_data_folder,
                                         abi::ICoreWebView2EnvironmentOptions* options,
                                         abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The user data folder create_environment hands the runtime when asked for `requested`: the vendor's override
// when this process honours one (WEBVIEW2_USER_DATA_FOLDER or the user's policy only when not elevated, the
// machine's policy always), else `requested`.
[[nodiscard]] std::wstring effective_user_data_folder(const std::wstring& requested);

[[nodiscard]] std::string error_text(HRESULT hr);

}  // namespace nolva::webview2
