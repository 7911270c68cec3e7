#pragma once

// Our ICoreWebView2EnvironmentOptions: what the runtime reads when it starts its browser process.

#include <string>

#include "platform/webview2/abi/environment.hpp"
#include "platform/webview2/com_object.hpp"

namespace nolva::webview2 {

// The runtime version whose interfaces we declare; tells the runtime which API level the program expects.
inline constexpr const wchar_t* kTargetCompatibleBrowserVersion = L"138.0.3351.48";

class EnvironmentOptions final : public ComObject<abi::ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring additional_arguments, std::wstring language);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  std::wstring additional_arguments_;
  std::wstring language_;
  std::wstring target_version_ = kTargetCompatibleBrowserVersion;
  BOOL single_sign_on_ = FALSE;
};

// The locale name of the user's user-interface language ("en-US"); empty when the system cannot name it.
[[nodiscard]] std::wstring user_interface_language();

}  // namespace nolva::webview2
