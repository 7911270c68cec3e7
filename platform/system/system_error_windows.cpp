/*
 * Converts between UTF-8 and UTF-16 and turns system error codes into text. Each conversion calls
 * the system twice, first without an output buffer to learn the length, then to fill a string of
 * that size. describe_system_error trims the system's wide message, passes it through
 * utf16_to_utf8 and appends the code.
 */
#include <windows.h>

#include <cstdio>

#include "platform/system/system_error.hpp"

namespace nolva::system {

Expected<std::wstring> utf8_to_utf16(std::string_view text) {
  // For a zero length the system call returns 0, which the check below would take for invalid
  // UTF-8.
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return fail("text is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string utf16_to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::string describe_system_error(long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its pointer in buffer, hence the address and the
  // LocalFree below. Placeholders such as %1 stay as they are, since no arguments are supplied.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
      message.remove_suffix(1);
    }
    text = utf16_to_utf8(message);
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "unknown error";
  // HRESULTs read best in hexadecimal, Win32 error numbers in decimal.
  const auto value = static_cast<unsigned long>(code) & 0xFFFFFFFFul;
  char code_text[16];
  // Code 5 gives "5"; 0x80070005 has its top bit set and gives "0x80070005".
  std::snprintf(code_text, sizeof code_text, (value & 0x80000000ul) != 0 ? "0x%08lX" : "%lu", value);
  return text + " (os error " + code_text + ")";
}

}  // namespace nolva::system
