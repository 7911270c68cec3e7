#pragma once

// Turns a syntax tree into a Program. Counted repetitions are written out ({2,4} is two copies and two optional
// ones), so the size of the result is bounded: larger programs, more lookaheads than the matcher keeps tables
// for, and programs whose thread state would be too large are refused.

#include <cstddef>

#include "platform/base/expected.hpp"
#include "platform/regex/program.hpp"
#include "platform/regex/syntax_tree.hpp"

namespace nolva::regex {

inline constexpr std::size_t kMaxInstructions = 50'000;
inline constexpr std::size_t kMaxLookaheads = 8;
// Visit keys (instructions times loop depth) and capture slots times threads.
inline constexpr std::size_t kMaxVisitKeys = std::size_t{1} << 21;
inline constexpr std::size_t kMaxThreadSlots = std::size_t{1} << 21;

Expected<Program> compile_program(const SyntaxTree& tree);

}  // namespace nolva::regex
