/*
 * Words system error codes as UTF-8 text and converts between UTF-8 and UTF-16; the error lookup
 * uses that same conversion.
 */
#include <windows.h>

#include <cstdio>

#include "platform/base/utf16.hpp"
#include "platform/system/system_error.hpp"

namespace nolva::system {

Expected<std::wstring> utf8_to_utf16(std::string_view text) {
  if (!utf8::is_valid(text)) return fail("text is not valid UTF-8");
  return utf16::from_utf8<wchar_t>(text);
}

std::string utf16_to_utf8(std::wstring_view text) { return utf16::to_utf8(text); }

std::string describe_system_error(long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address through the pointer argument, hence the
  // cast; inserts stay unexpanded because no arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    std::wstring_view message(buffer, length);
    // System messages usually end in a line break, which would separate the text from the code
    // appended below.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
      message.remove_suffix(1);
    }
    text = utf16_to_utf8(message);
  }
  // `text` holds its own converted copy by now, so the buffer behind `message` can go.
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "unknown error";
  // HRESULTs read best in hexadecimal, Win32 error numbers in decimal.
  const auto value = static_cast<unsigned long>(code) & 0xFFFFFFFFul;
  // Either format yields at most 10 characters ("0x80004005", "2147483647") plus the terminator.
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, (value & 0x80000000ul) != 0 ? "0x%08lX" : "%lu", value);
  return text + " (os error " + code_text + ")";
}

}  // namespace nolva::system
