#pragma once

// The second stage of reading a URL pattern: one component's pattern text as a list of parts (fixed text, named or
// numbered groups with an optional prefix, suffix and modifier), and the two texts generated from that list: the
// regular expression that matches the component, and the normalised pattern text.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::permissions::url_pattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text, or the regexp of a regexp part
  PartModifier modifier = PartModifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct ComponentOptions {
  std::string delimiter;  // one code point or empty: what a segment wildcard stops at
  std::string prefix;     // one code point or empty: the character a group may swallow in front of it
  bool ignore_case = false;

  static ComponentOptions defaults() { return {}; }
  static ComponentOptions hostname() { return {".", "", false}; }
  static ComponentOptions pathname() { return {"/", "/", false}; }
};

// Turns fixed text of the pattern into its canonical form for the component (percent-encoding and the like).
using EncodingCallback = std::function<Expected<std::string>(std::string_view)>;

inline constexpr std::string_view kFullWildcardRegexp = ".*";

Expected<std::vector<Part>> parse_pattern_string(std::string_view input, const ComponentOptions& options,
                                                 const EncodingCallback& encode);

struct RegularExpression {
  std::string source;              // ECMAScript syntax, as regex::RegularExpression reads it
  std::vector<std::string> names;  // capture group i+1 is names[i]
};
RegularExpression generate_regular_expression(const std::vector<Part>& parts, const ComponentOptions& options);

std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options);

// Backslash before every character that is special in a regular expression / in pattern text.
std::string escape_regexp_string(std::string_view text);
std::string escape_pattern_string(std::string_view text);

}  // namespace nolva::permissions::url_pattern
