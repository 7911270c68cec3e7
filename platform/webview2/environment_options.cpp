/*
 * Holds the start-up options as plain strings and a flag, and serves them through COM getters and
 * setters. The string getters share one helper that hands out a fresh copy, and the setters share
 * another that stores the text and keeps exceptions from reaching the caller.
 */
#include "platform/webview2/environment_options.hpp"

#include "platform/webview2/wide_text.hpp"

namespace nolva::webview2 {

namespace {

// An empty text reads as "not set" (NULL), which the runtime takes as its default.
HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (text.empty()) return S_OK;
  *value = co_task_copy(text);
  // The copy now belongs to the caller; a null copy can only mean that the allocation failed,
  // since empty text has returned already.
  return *value ? S_OK : E_OUTOFMEMORY;
}

// NULL is stored as empty text, so setting NULL clears an option and the next get reports it as
// not set.
HRESULT take(LPCWSTR value, std::wstring& into) {
  try {
    into.assign(value ? value : L"");
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring additional_arguments, std::wstring language)
    : additional_arguments_(std::move(additional_arguments)), language_(std::move(language)) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return hand_out(additional_arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) { return take(value, additional_arguments_); }
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return hand_out(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) { return take(value, language_); }

// Never NULL: the runtime refuses to start without it.
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  // Setting NULL or empty text thus brings back the built-in version instead of clearing it.
  return hand_out(target_version_.empty() ? std::wstring(kTargetCompatibleBrowserVersion) : target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) { return take(value, target_version_); }

HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

std::wstring user_interface_language() {
  wchar_t name[32] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The flag also allows names without a region, such as "en"; a return of 0 means failure and
  // yields the empty text.
  if (LCIDToLocaleName(locale, name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
  return name;
}

}  // namespace nolva::webview2
