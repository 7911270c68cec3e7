#pragma once

// UTF-8 inside the program, UTF-16 at the system's and the runtime's interfaces; and the runtime's strings, which
// travel in CoTaskMemAlloc'd memory in both directions.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace nolva::webview2 {

// By the one conversion (platform/base/utf16.hpp): ill-formed input becomes U+FFFD in both directions.
[[nodiscard]] std::wstring widen(std::string_view utf8);
[[nodiscard]] std::string narrow(std::wstring_view utf16);

// A copy the receiver frees with CoTaskMemFree; nullptr when memory is short.
[[nodiscard]] wchar_t* co_task_copy(std::wstring_view text) noexcept;

// Owns a string the runtime handed out through an LPWSTR* out-parameter.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString();
  [[nodiscard]] LPWSTR* put() noexcept;
  [[nodiscard]] std::wstring_view view() const noexcept {
    return text_ ? std::wstring_view(text_) : std::wstring_view();
  }
  [[nodiscard]] std::string utf8() const { return narrow(view()); }
  [[nodiscard]] bool empty() const noexcept { return !text_ || !*text_; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace nolva::webview2
