/*
 * Builds URL patterns in stages and tests addresses against them. Pattern text becomes a record of
 * components, which is completed from the base address, padded with wildcards and compiled into
 * components_, an array indexed by Index. Matching splits an address into the same eight texts, in
 * the same order, and stops at the first component that fails to match or reports an error. Errors
 * travel upwards as Expected values until the test overloads turn them into false.
 */
#include "permissions/url_pattern.hpp"

#include "permissions/url_pattern_canonicalize.hpp"
#include "permissions/url_pattern_constructor_string.hpp"
#include "permissions/url_pattern_parts.hpp"
#include "platform/url/scheme.hpp"

namespace nolva::permissions {
namespace {

using url_pattern::Component;
using url_pattern::ComponentOptions;
using url_pattern::escape_pattern_string;

// Tells process_init whether a pathname stands alone or must be joined to the base directory.
// "/app", "\/app" and "{/app}" stand alone; "app" and "*" do not.
bool is_absolute_pathname(std::string_view pathname) {
  if (pathname.empty()) return false;
  if (pathname[0] == '/') return true;
  // An escaped or grouped leading slash counts as well.
  return pathname.size() >= 2 && (pathname[0] == '\\' || pathname[0] == '{') && pathname[1] == '/';
}

// Selects the hostname encoder in from_init. "[::1]", "{[::1]}" and "\[::1]" count as IPv6; a lone
// "[" is too short to.
bool is_ipv6_hostname_pattern(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

// Fills the components a pattern does not give from its base address, then takes the given ones as they are.
Expected<UrlPatternInit> process_init(const UrlPatternInit& init) {
  UrlPatternInit result;
  std::optional<url::Url> base;
  if (init.base_url) {
    auto parsed = url::parse(*init.base_url);
    if (!parsed) return fail("invalid URL pattern: base URL \"" + *init.base_url + "\" does not parse");
    base = std::move(*parsed);
    // Each flag is true once its own component or one before it is given, so the base supplies
    // only what precedes the first given component. With just a pathname given, protocol, hostname
    // and port are inherited, while search and hash stay absent and later become wildcards. User
    // name and password are never taken from the base.
    const bool has_protocol = init.protocol.has_value();
    const bool has_hostname = has_protocol || init.hostname.has_value();
    const bool has_port = has_hostname || init.port.has_value();
    const bool has_pathname = has_port || init.pathname.has_value();
    const bool has_search = has_pathname || init.search.has_value();
    const bool has_hash = has_search || init.hash.has_value();
    // Base text is escaped so that characters with a meaning in patterns stand for themselves.
    if (!has_protocol) result.protocol = escape_pattern_string(base->scheme());
    if (!has_hostname) result.hostname = escape_pattern_string(base->hostname());
    // A base without a port gives an empty text, not an absent one: absent would turn into "*" in
    // from_init and accept every port. The same holds for a missing query or fragment below.
    if (!has_port) result.port = base->port() ? std::to_string(*base->port()) : std::string();
    if (!has_pathname) result.pathname = escape_pattern_string(base->pathname());
    if (!has_search) result.search = escape_pattern_string(base->query().value_or(std::string()));
    if (!has_hash) result.hash = escape_pattern_string(base->fragment().value_or(std::string()));
  }
  if (init.protocol) {
    std::string_view protocol = *init.protocol;
    // One trailing colon is dropped, so "https:" and "https" mean the same; addresses are matched
    // by scheme without the colon.
    if (protocol.ends_with(':')) protocol.remove_suffix(1);
    result.protocol = std::string(protocol);
  }
  if (init.username) result.username = *init.username;
  if (init.password) result.password = *init.password;
  if (init.hostname) result.hostname = *init.hostname;
  if (init.port) result.port = *init.port;
  if (init.pathname) {
    result.pathname = *init.pathname;
    // An opaque base path has no directory to join to, so the given pathname is then used
    // unchanged.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(*result.pathname)) {
      // Relative to the base address's directory, as a relative link would be.
      const std::string base_path = escape_pattern_string(base->pathname());
      const auto slash = base_path.rfind('/');
      if (slash != std::string::npos) result.pathname = base_path.substr(0, slash + 1) + *result.pathname;
    }
  }
  if (init.search) {
    std::string_view search = *init.search;
    if (search.starts_with('?')) search.remove_prefix(1);
    result.search = std::string(search);
  }
  if (init.hash) {
    std::string_view hash = *init.hash;
    if (hash.starts_with('#')) hash.remove_prefix(1);
    result.hash = std::string(hash);
  }
  return result;
}

}  // namespace

Expected<UrlPattern> UrlPattern::parse(std::string_view pattern, std::optional<std::string_view> base_url,
                                       UrlPatternOptions options) {
  auto init = url_pattern::parse_constructor_string(pattern);
  if (!init) return Unexpected(std::move(init).error());
  // Without a base nothing could supply the protocol, and from_init would widen it to "*" instead
  // of reporting the relative pattern.
  if (!base_url && !init->protocol) {
    return fail("invalid URL pattern: \"" + std::string(pattern) + "\" is relative and no base URL is given");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return from_init(*init, options);
}

Expected<UrlPattern> UrlPattern::from_init(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed = process_init(init);
  if (!processed) return Unexpected(std::move(processed).error());
  UrlPatternInit& p = *processed;
  // Only absent fields become wildcards. An empty text stays empty, so a port of "" asks for an
  // address without an explicit port.
  for (auto* field : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash}) {
    if (!*field) *field = "*";
  }
  // A parsed address carries no port when it is its scheme's default, so a pattern for "https" and
  // "443" must ask for an empty port to match. This compares plain text: a protocol written as a
  // pattern, such as "http{s}?", leaves the port as given.
  if (url::is_special_scheme(*p.protocol)) {
    const auto port = url::default_port(*p.protocol);
    if (port && *p.port == std::to_string(*port)) p.port = "";
  }

  UrlPattern out;
  // Compiles one component and stores it in its slot; on failure the slot is left alone and the
  // error goes back to the caller.
  auto compile = [&](Index index, const std::string& text, const url_pattern::EncodingCallback& encode,
                     const ComponentOptions& component_options) -> Expected<void> {
    auto component = Component::compile(text, encode, component_options);
    if (!component) return Unexpected(std::move(component).error());
    out.components_[index] = std::move(*component);
    return {};
  };
  ComponentOptions case_options = ComponentOptions::defaults();
  case_options.ignore_case = options.ignore_case;
  ComponentOptions path_options = ComponentOptions::pathname();
  path_options.ignore_case = options.ignore_case;

  const url_pattern::EncodingCallback hostname_encoding =
      is_ipv6_hostname_pattern(*p.hostname) ? url_pattern::EncodingCallback(url_pattern::canonicalize_ipv6_hostname)
                                            : url_pattern::EncodingCallback(url_pattern::canonicalize_hostname);
  Expected<void> step;
  // The chain stops at the first failure, leaving that error in step. The protocol has to be
  // compiled before the pathname, because the choice of pathname rules below asks the compiled
  // protocol component. The lambda around canonicalize_port is there because the callback passes a
  // value only, without the protocol argument.
  if (!(step = compile(kProtocol, *p.protocol, url_pattern::canonicalize_protocol, ComponentOptions::defaults())) ||
      !(step = compile(kUsername, *p.username, url_pattern::canonicalize_username, ComponentOptions::defaults())) ||
      !(step = compile(kPassword, *p.password, url_pattern::canonicalize_password, ComponentOptions::defaults())) ||
      !(step = compile(kHostname, *p.hostname, hostname_encoding, ComponentOptions::hostname())) ||
      !(step = compile(
            kPort, *p.port, [](std::string_view v) { return url_pattern::canonicalize_port(v); },
            ComponentOptions::defaults()))) {
    return Unexpected(std::move(step).error());
  }
  // Paths of addresses with hosts are lists of segments; other addresses have one opaque path.
  if (out.components_[kProtocol].matches_special_scheme()) {
    step = compile(kPathname, *p.pathname, url_pattern::canonicalize_pathname, path_options);
  } else {
    step = compile(kPathname, *p.pathname, url_pattern::canonicalize_opaque_pathname, case_options);
  }
  // step is checked before it is reassigned; otherwise a successful search would overwrite a
  // pathname error.
  if (!step || !(step = compile(kSearch, *p.search, url_pattern::canonicalize_search, case_options)) ||
      !(step = compile(kHash, *p.hash, url_pattern::canonicalize_hash, case_options))) {
    return Unexpected(std::move(step).error());
  }
  return out;
}

Expected<std::optional<UrlPatternResult>> UrlPattern::exec(const url::Url& address) const {
  UrlPatternResult result;
  // Pairs each slot with its field in result. These are pointers into result, so it may be moved
  // out only after the loop.
  const std::pair<Index, UrlPatternComponentResult*> targets[] = {
      {kProtocol, &result.protocol}, {kUsername, &result.username}, {kPassword, &result.password},
      {kHostname, &result.hostname}, {kPort, &result.port},         {kPathname, &result.pathname},
      {kSearch, &result.search},     {kHash, &result.hash}};
  result.protocol.input = std::string(address.scheme());
  result.username.input = std::string(address.username());
  result.password.input = std::string(address.password());
  result.hostname.input = address.hostname();
  result.port.input = address.port() ? std::to_string(*address.port()) : std::string();
  result.pathname.input = address.pathname();
  result.search.input = address.query().value_or(std::string());
  result.hash.input = address.fragment().value_or(std::string());
  for (const auto& [index, target] : targets) {
    auto matched = components_[index].match(target->input);
    if (!matched) return Unexpected(std::move(matched).error());
    // A mismatch is a successful call holding an empty optional, which callers must keep apart
    // from the error returned above.
    if (!matched->has_value()) return std::optional<UrlPatternResult>();
    target->groups = std::move(**matched);
  }
  return std::optional<UrlPatternResult>(std::move(result));
}

// Gives the same verdict as exec but collects no groups.
Expected<bool> UrlPattern::try_test(const url::Url& address) const {
  // These strings are named locals because values holds only views, which need them alive until
  // the loop ends.
  const std::string port = address.port() ? std::to_string(*address.port()) : std::string();
  const std::string hostname = address.hostname();
  const std::string pathname = address.pathname();
  // The order must follow Index, since the loop pairs values[i] with components_[i].
  const std::string_view values[kCount] = {
      address.scheme(),
      address.username(),
      address.password(),
      hostname,
      port,
      pathname,
      address.query() ? std::string_view(*address.query()) : std::string_view(),
      address.fragment() ? std::string_view(*address.fragment()) : std::string_view()};
  for (std::size_t i = 0; i < kCount; ++i) {
    auto matched = components_[i].test(values[i]);
    if (!matched) return Unexpected(std::move(matched).error());
    if (!*matched) return false;
  }
  return true;
}

// Drops the error, so a caller for whom "no match" means permission should use try_test and handle
// the failure itself.
bool UrlPattern::test(const url::Url& address) const { return try_test(address).value_or(false); }

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  std::optional<url::Url> base;
  if (base_url) {
    auto parsed = url::parse(*base_url);
    // A base that does not parse gives false even when input is a complete address by itself.
    if (!parsed) return false;
    base = std::move(*parsed);
  }
  auto address = url::parse(input, base ? &*base : nullptr);
  return address && test(*address);
}

bool UrlPattern::has_regexp_groups() const noexcept {
  for (const auto& c : components_) {
    if (c.has_regexp_groups()) return true;
  }
  return false;
}

}  // namespace nolva::permissions
