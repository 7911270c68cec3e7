/*
 * Turns a version text into four numbers, giving up on the whole text at the first part that is
 * missing, malformed or too large.
 */
#include "platform/webview2/browser_version.hpp"

namespace nolva::webview2 {

std::optional<BrowserVersion> parse_browser_version(std::wstring_view text) {
  if (auto space = text.find(L' '); space != std::wstring_view::npos) text = text.substr(0, space);
  BrowserVersion version;
  std::size_t index = 0;
  std::size_t pos = 0;
  while (true) {
    // Reached when a dot follows the fourth number, as in "1.2.3.4.5" or "1.2.3.4.".
    if (index == version.parts.size()) return std::nullopt;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
      value = value * 10 + static_cast<std::uint64_t>(text[pos] - L'0');
      // Checking after each digit keeps the 64-bit value from ever wrapping.
      if (value > 0xFFFFFFFFu) return std::nullopt;
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    version.parts[index++] = static_cast<std::uint32_t>(value);
    if (pos == text.size()) break;
    if (text[pos] != L'.') return std::nullopt;
    ++pos;
  }
  if (index != version.parts.size()) return std::nullopt;
  return version;
}

}  // namespace nolva::webview2
