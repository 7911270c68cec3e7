#pragma once

// URL patterns as the web platform defines them: a pattern per address component (protocol, username, password,
// hostname, port, pathname, search, hash), each with fixed text, `*` wildcards, named groups (`:id`), regular
// expression groups (`(\\d+)`), `{...}` groups and the modifiers `?`, `*` and `+`; built from one pattern text such
// as "https://*.example.com/app/*" or from a record of components, and tested against parsed addresses.
//
// Each component compiles to a regex::RegularExpression: ECMAScript syntax as script engines read it with the "u"
// flag, matched in time linear in the address. Regular expression groups may use what that engine supports;
// back-references, named groups, lookbehind and property escapes are refused, and ignoring case folds ASCII letters
// only. Building never throws: a malformed pattern gives an error value.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "permissions/url_pattern_component.hpp"
#include "permissions/url_pattern_init.hpp"
#include "platform/base/expected.hpp"
#include "platform/url/url.hpp"

namespace nolva::permissions {

struct UrlPatternOptions {
  // Compare pathname, search and hash without regard to ASCII letter case.
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  url_pattern::ComponentGroups groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  // A whole-address pattern; a relative one ("/app/*") needs base_url, which supplies the components before it.
  static Expected<UrlPattern> parse(std::string_view pattern, std::optional<std::string_view> base_url = std::nullopt,
                                    UrlPatternOptions options = {});
  // A pattern from components; absent ones match anything, unless init.base_url supplies them.
  static Expected<UrlPattern> from_init(const UrlPatternInit& init, UrlPatternOptions options = {});

  // The groups of every component when all of them match; nullopt when one does not. An error when the
  // expression engine gave up on the address, so that a caller can decide which way to fail.
  [[nodiscard]] Expected<std::optional<UrlPatternResult>> exec(const url::Url& address) const;
  [[nodiscard]] Expected<bool> try_test(const url::Url& address) const;
  // True only for a match; an address the engine gave up on does not match.
  [[nodiscard]] bool test(const url::Url& address) const;
  // Parses input (against base_url when given) first; an unparsable address does not match.
  [[nodiscard]] bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;

  // The normalised pattern text of each component.
  [[nodiscard]] const std::string& protocol() const noexcept { return component(kProtocol).pattern_string(); }
  [[nodiscard]] const std::string& username() const noexcept { return component(kUsername).pattern_string(); }
  [[nodiscard]] const std::string& password() const noexcept { return component(kPassword).pattern_string(); }
  [[nodiscard]] const std::string& hostname() const noexcept { return component(kHostname).pattern_string(); }
  [[nodiscard]] const std::string& port() const noexcept { return component(kPort).pattern_string(); }
  [[nodiscard]] const std::string& pathname() const noexcept { return component(kPathname).pattern_string(); }
  [[nodiscard]] const std::string& search() const noexcept { return component(kSearch).pattern_string(); }
  [[nodiscard]] const std::string& hash() const noexcept { return component(kHash).pattern_string(); }
  [[nodiscard]] bool has_regexp_groups() const noexcept;

 private:
  enum Index : std::size_t { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash, kCount };

  UrlPattern() = default;
  [[nodiscard]] const url_pattern::Component& component(Index i) const noexcept { return components_[i]; }

  std::array<url_pattern::Component, kCount> components_;
};

}  // namespace nolva::permissions
