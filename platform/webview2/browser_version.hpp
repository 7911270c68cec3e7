#pragma once

// Runtime version numbers of the form "a.b.c.d", as the runtime's folders and version resources carry them.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nolva::webview2 {

struct BrowserVersion {
  std::array<std::uint32_t, 4> parts{};
  auto operator<=>(const BrowserVersion&) const = default;
};

// Parses exactly four dot-separated decimal numbers; a channel suffix after a space (" beta") is ignored.
[[nodiscard]] std::optional<BrowserVersion> parse_browser_version(std::wstring_view text);

// The oldest runtime that offers every interface the program uses: the non-client region setting came last, with
// runtime 123.0.2420.47. An older one would silently lose the request filter for every frame and worker, the
// refusal of external drops, pinch, swipe and the dark scheme, so it counts as no runtime at all.
inline constexpr BrowserVersion minimum_runtime_version{{123, 0, 2420, 47}};

}  // namespace nolva::webview2
