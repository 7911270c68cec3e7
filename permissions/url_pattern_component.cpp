#include "permissions/url_pattern_component.hpp"

#include <array>

namespace nolva::permissions::url_pattern {
namespace {

std::regex::flag_type engine_flags(bool ignore_case) {
  std::regex::flag_type flags = std::regex::ECMAScript;
  if (ignore_case) flags |= std::regex::icase;
#if defined(__GLIBCXX__)
  // Matching by a breadth-first walk of the automaton: time linear in the input for a given pattern and a
  // stack that does not grow with the input, so a long address from a page cannot exhaust the thread's stack.
  // It refuses back-references, which the generated expressions never use.
  flags |= std::regex_constants::__polynomial;
#endif
  return flags;
}

}  // namespace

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
  try {
    out.regex_ = std::regex(out.source_, engine_flags(options.ignore_case));
  } catch (const std::regex_error& e) {
    return fail("invalid URL pattern: \"" + std::string(pattern) + "\" gives an unusable regular expression (" +
                e.what() + ")");
  }
  return out;
}

Expected<std::optional<ComponentGroups>> Component::match(std::string_view value) const {
  if (matches_everything_) {
    return std::optional<ComponentGroups>(ComponentGroups{{names_[0], std::string(value)}});
  }
  std::match_results<std::string_view::const_iterator> found;
  try {
    if (!std::regex_match(value.begin(), value.end(), found, regex_)) return std::optional<ComponentGroups>();
  } catch (const std::exception& e) {
    return fail(std::string("URL pattern could not be matched: ") + e.what());
  }
  ComponentGroups groups;
  groups.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const auto& sub = found[i + 1];
    groups.emplace_back(names_[i], sub.matched ? std::optional<std::string>(sub.str()) : std::nullopt);
  }
  return std::optional<ComponentGroups>(std::move(groups));
}

Expected<bool> Component::test(std::string_view value) const {
  if (matches_everything_) return true;
  try {
    return std::regex_match(value.begin(), value.end(), regex_);
  } catch (const std::exception& e) {
    return fail(std::string("URL pattern could not be matched: ") + e.what());
  }
}

bool Component::matches_special_scheme() const {
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};
  for (std::string_view scheme : kSpecialSchemes) {
    if (test(scheme).value_or(false)) return true;
  }
  return false;
}

}  // namespace nolva::permissions::url_pattern
