#include "platform/webview2/browser_arguments.hpp"

#include <gtest/gtest.h>

namespace nolva::webview2 {
namespace {

constexpr std::string_view kDefaults =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

TEST(BrowserArguments, ConfiguredArgumentsReplaceTheDefaultsAndAProxyIsAppended) {
  struct Case {
    std::optional<std::string> configured;
    std::optional<std::string> proxy;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::string(kDefaults)},
      {"--lang=de", std::nullopt, "--lang=de"},
      {"", std::nullopt, ""},
      {std::nullopt, "http://proxy.example:8080", std::string(kDefaults) + " --proxy-server=http://proxy.example:8080"},
      {std::nullopt, "http://proxy.example", std::string(kDefaults) + " --proxy-server=http://proxy.example:80"},
      {"--lang=de", "socks5://127.0.0.1:1080", "--lang=de --proxy-server=socks5://127.0.0.1:1080"},
      {std::nullopt, "HTTP://Proxy.Example:3128/",
       std::string(kDefaults) + " --proxy-server=http://proxy.example:3128"},
  };
  for (const auto& c : cases) {
    auto arguments = browser_arguments(c.configured, c.proxy);
    ASSERT_TRUE(arguments) << c.proxy.value_or("") << ": " << arguments.error().message;
    EXPECT_EQ(*arguments, c.expected);
  }
}

TEST(BrowserArguments, AProxyAddressOfAnotherFormIsRefused) {
  for (const char* proxy : {"https://proxy.example:443", "socks5://proxy.example", "proxy.example:8080",
                            "http://user:secret@proxy.example:8080", "ftp://proxy.example:21", "http://"}) {
    auto arguments = browser_arguments(std::nullopt, std::string(proxy));
    ASSERT_FALSE(arguments) << proxy << " gave " << *arguments;
    EXPECT_TRUE(arguments.error().message.starts_with("the proxy address ")) << arguments.error().message;
    EXPECT_EQ(arguments.error().message.find("secret"), std::string::npos) << arguments.error().message;
  }
}

}  // namespace
}  // namespace nolva::webview2
