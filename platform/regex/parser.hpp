#pragma once

// Reads an expression in ECMAScript's syntax with the "u" flag (the syntax of URL pattern expressions) into a
// syntax tree. What this engine leaves out is refused with a clear error rather than read differently:
// back-references, named groups, lookbehind, property escapes, and capturing groups inside a positive lookahead
// (their captures would have to leave the lookahead). Never throws; nesting deeper than kMaxGroupNesting is
// refused, so the recursion stays bounded.

#include <cstddef>
#include <string_view>

#include "platform/base/expected.hpp"
#include "platform/regex/syntax_tree.hpp"

namespace nolva::regex {

inline constexpr std::size_t kMaxGroupNesting = 256;

// ignore_case folds ASCII letters only (see CodePointSet::add_ascii_case_variants).
Expected<SyntaxTree> parse_expression(std::string_view source, bool ignore_case);

}  // namespace nolva::regex
