#include "platform/webview2/wide_text.hpp"

#include <objbase.h>

#include <cwchar>

#include "platform/base/utf16.hpp"

namespace nolva::webview2 {

std::wstring widen(std::string_view utf8) { return utf16::from_utf8<wchar_t>(utf8); }

std::string narrow(std::wstring_view utf16) { return utf16::to_utf8(utf16); }

wchar_t* co_task_copy(std::wstring_view text) noexcept {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  if (!text.empty()) std::wmemcpy(copy, text.data(), text.size());
  copy[text.size()] = L'\0';
  return copy;
}

CoTaskString::~CoTaskString() { CoTaskMemFree(text_); }

LPWSTR* CoTaskString::put() noexcept {
  CoTaskMemFree(text_);
  text_ = nullptr;
  return &text_;
}

}  // namespace nolva::webview2
