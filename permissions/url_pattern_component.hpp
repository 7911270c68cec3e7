#pragma once

// One compiled component of a URL pattern (protocol, hostname, pathname, ...): its normalised pattern text, the
// regular expression that matches it and the names of that expression's groups.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "permissions/url_pattern_parts.hpp"
#include "platform/base/expected.hpp"
#include "platform/regex/regular_expression.hpp"

namespace nolva::permissions::url_pattern {

// Group name -> matched text, in pattern order; an optional group that took no part is nullopt.
using ComponentGroups = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Component {
 public:
  // Fails for pattern text that does not parse, fixed text that has no canonical form, and a regular expression
  // group that the engine refuses (see regex::RegularExpression).
  static Expected<Component> compile(std::string_view pattern, const EncodingCallback& encode,
                                     const ComponentOptions& options);

  // Matches the whole of value. nullopt: no match. The engine matches any value in linear time and never gives
  // up; the error side stays so that callers keep deciding which way a failed match counts.
  [[nodiscard]] Expected<std::optional<ComponentGroups>> match(std::string_view value) const;
  // The same without collecting groups.
  [[nodiscard]] Expected<bool> test(std::string_view value) const;
  // Whether the component matches one of the schemes that have hosts, default ports and '\' in paths.
  [[nodiscard]] bool matches_special_scheme() const;

  [[nodiscard]] const std::string& pattern_string() const noexcept { return pattern_string_; }
  [[nodiscard]] const std::string& regular_expression() const noexcept { return source_; }
  [[nodiscard]] bool has_regexp_groups() const noexcept { return has_regexp_groups_; }

  // An empty component, which matches nothing; compile() makes the real ones.
  Component() = default;

 private:
  std::string pattern_string_;
  std::string source_;
  regex::RegularExpression regex_;
  std::vector<std::string> names_;
  bool has_regexp_groups_ = false;
  // "*" alone: matches any value without running the expression.
  bool matches_everything_ = false;
};

}  // namespace nolva::permissions::url_pattern
