#pragma once

// A URL pattern given component by component. An absent component matches anything ("*") once the pattern is
// built, unless a base address supplies it.

#include <optional>
#include <string>

namespace nolva::permissions {

struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

}  // namespace nolva::permissions
