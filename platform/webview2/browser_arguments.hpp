#pragma once

// The additional browser arguments the runtime's environment is created with.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"

namespace nolva::webview2 {

// No out-of-process web UI, PDF viewer or reputation service of the runtime's own, and media may play without a
// user gesture.
inline constexpr std::string_view kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// The configured arguments, or the defaults when none are configured, followed by " --proxy-server=<scheme>://
// <host>:<port>" for a configured proxy address ("http://host:port" or "socks5://host:port"). A proxy address of
// another form is an error: handing the runtime something it would read differently is worse than not starting.
[[nodiscard]] Expected<std::string> browser_arguments(const std::optional<std::string>& configured,
                                                      const std::optional<std::string>& proxy_address);

}  // namespace nolva::webview2
