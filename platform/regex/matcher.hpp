#pragma once

// The breadth-first matcher: all threads advance together one unit at a time, kept in priority order, and of
// two threads in the same state at the same position only the one that came first survives. So the time is
// input x program, the stack does not grow with the input, and the surviving match is the one that ECMAScript's
// backtracking would find first.
//
// The state of a thread is its instruction plus, within one position, how many enclosing optional repetitions
// began at that position: whether such a repetition may still end here depends on it (an optional repetition
// that matched nothing fails). Consuming a unit clears it, so threads waiting for input are keyed by instruction.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/regex/program.hpp"

namespace nolva::regex {

inline constexpr std::size_t kUnsetSlot = static_cast<std::size_t>(-1);

// Matches the whole input. With captures, the result holds two slots (begin, end) per group, kUnsetSlot for a
// group that took no part; without, it is empty. nullopt: no match.
std::optional<std::vector<std::size_t>> run_program(const Program& program, std::string_view input, bool captures);

}  // namespace nolva::regex
