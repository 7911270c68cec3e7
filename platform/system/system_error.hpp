#pragma once

// Texts for the system's error codes, as the system words them.

#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::system {

// Windows: FormatMessage text of a Win32 error or HRESULT; elsewhere: strerror of an errno value. The code is
// appended, e.g. "Not enough memory resources are available to process this command. (os error 8)".
[[nodiscard]] std::string describe_system_error(long code);

#ifdef _WIN32
// UTF-8 to UTF-16 for the system's wide-character functions, by the one conversion (platform/base/utf16.hpp);
// refuses invalid UTF-8 rather than replacing it, for names the system keeps (window titles, thread names).
Expected<std::wstring> utf8_to_utf16(std::string_view text);
// UTF-16 to UTF-8, by the one conversion; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::wstring_view text);
#endif

}  // namespace nolva::system
