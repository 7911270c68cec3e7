/*
 * Parses the pattern text of one component into parts and builds two things from them: the
 * normalised pattern text and the regular expression that match() and test() run. The group names
 * are kept in part order, and match() pairs them with the captures by index. A pattern that is a
 * bare wildcard is spotted while compiling, so that both calls can answer without the expression.
 */
#include "permissions/url_pattern_component.hpp"

#include <array>

namespace nolva::permissions::url_pattern {

Expected<Component> Component::compile(std::string_view pattern, const EncodingCallback& encode,
                                       const ComponentOptions& options) {
  auto parts = parse_pattern_string(pattern, options, encode);
  if (!parts) return Unexpected(std::move(parts).error());
  RegularExpression expression = generate_regular_expression(*parts, options);

  Component out;
  out.pattern_string_ = generate_pattern_string(*parts, options);
  out.source_ = std::move(expression.source);
  out.names_ = std::move(expression.names);
  for (const Part& part : *parts) {
    if (part.type == PartType::regexp) out.has_regexp_groups_ = true;
  }
  out.matches_everything_ = parts->size() == 1 && (*parts)[0].type == PartType::full_wildcard &&
                            (*parts)[0].modifier == PartModifier::none && (*parts)[0].prefix.empty() &&
                            (*parts)[0].suffix.empty();
  auto compiled = regex::RegularExpression::compile(out.source_, options.ignore_case);
  if (!compiled) {
    return fail("invalid URL pattern: \"" + std::string(pattern) + "\" gives an unusable regular expression (" +
                compiled.error().message + ")");
  }
  out.regex_ = std::move(*compiled);
  return out;
}

Expected<std::optional<ComponentGroups>> Component::match(std::string_view value) const {
  if (matches_everything_) {
    return std::optional<ComponentGroups>(ComponentGroups{{names_[0], std::string(value)}});
  }
  const std::optional<regex::Captures> found = regex_.match(value);
  if (!found) return std::optional<ComponentGroups>();
  ComponentGroups groups;
  groups.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    std::optional<std::string> text;
    // A group that took no part stays nullopt, which keeps it distinct from a group that matched
    // empty text.
    if (i < found->size() && (*found)[i]) {
      const regex::Span& span = *(*found)[i];
      text = std::string(value.substr(span.begin, span.end - span.begin));
    }
    groups.emplace_back(names_[i], std::move(text));
  }
  return std::optional<ComponentGroups>(std::move(groups));
}

Expected<bool> Component::test(std::string_view value) const {
  if (matches_everything_) return true;
  return regex_.test(value);
}

bool Component::matches_special_scheme() const {
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};
  for (std::string_view scheme : kSpecialSchemes) {
    // A failed match counts as no match here.
    if (test(scheme).value_or(false)) return true;
  }
  return false;
}

}  // namespace nolva::permissions::url_pattern
