/*
 * Builds the runtime's argument text from the configured arguments and an optional proxy address.
 * The address is parsed and checked, and the flag is then rebuilt from scheme, host and port
 * alone, so nothing else in the address reaches the command line.
 */
#include "platform/webview2/browser_arguments.hpp"

#include "platform/url/url.hpp"

namespace nolva::webview2 {

Expected<std::string> browser_arguments(const std::optional<std::string>& configured,
                                        const std::optional<std::string>& proxy_address) {
  // Only an absent value selects the defaults; a configured text replaces them entirely, even when
  // it is empty.
  std::string arguments = configured ? *configured : std::string(kDefaultBrowserArguments);
  if (!proxy_address) return arguments;

  // The address itself stays out of the text: it may carry a password.
  const auto refused = [](std::string_view why) { return fail("the proxy address " + std::string(why)); };
  auto proxy = url::parse(*proxy_address);
  if (!proxy) return refused("does not parse: " + proxy.error().message);
  const std::string_view scheme = proxy->scheme();
  if (scheme != "http" && scheme != "socks5") return refused("is neither http:// nor socks5://");
  if (!proxy->has_host() || proxy->hostname().empty()) return refused("has no host");
  if (!proxy->username().empty() || !proxy->password().empty()) return refused("carries credentials");
  std::string port;
  if (proxy->port()) {
    port = std::to_string(*proxy->port());
  } else if (scheme == "http") {
    port = "80";  // the parser leaves out the scheme's default port
  } else {
    return refused("has no port");
  }
  arguments += " --proxy-server=" + std::string(scheme) + "://" + proxy->hostname() + ":" + port;
  return arguments;
}

}  // namespace nolva::webview2
