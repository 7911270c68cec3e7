#pragma once

// The compiled form of an expression: instructions for a breadth-first matcher (one thread per instruction and
// position, kept in priority order), the unit sets they test, and one reversed sub-program per lookahead.
//
// ECMAScript's repetition rules are explicit instructions: every repetition clears the captures of the groups
// inside it, and an optional repetition that matched nothing fails. The matcher tracks the second within one
// position only, through a loop depth; see Matcher.

#include <cstdint>
#include <vector>

#include "platform/regex/code_point_set.hpp"

namespace nolva::regex {

enum class Opcode : std::uint8_t {
  consume,          // a: set index. Reads one unit that is in the set; the only instruction that reads
  split,            // continue at a; failing that, at b
  jump,             // continue at a
  save,             // capture slot a := the current position
  clear_captures,   // capture slots [a, b) := unset
  iteration_start,  // an optional repetition at loop depth a begins
  iteration_end,    // an optional repetition at loop depth a ends: fails if it began at this position
  assertion,        // a: AssertionKind
  lookahead,        // a: index into Program::lookaheads
  match,
};

struct Instruction {
  Opcode op = Opcode::match;
  // Enclosing optional repetitions that may be empty; always 0 for consume and match (see Program::key_count).
  std::uint16_t loop_depth = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  // The first of the instruction's visit keys.
  std::uint32_t key = 0;
};

// A lookahead's body, compiled reversed so that one backward pass over the input finds every position it
// matches from; its result at a position is whether the body matches there, before `negated` applies.
struct LookaheadBody {
  std::uint32_t entry = 0;
  bool negated = false;
};

struct Program {
  std::vector<Instruction> code;
  std::vector<CodePointSet> sets;
  // A body only refers to lookaheads with a higher index: evaluate from the last to the first.
  std::vector<LookaheadBody> lookaheads;
  std::uint32_t entry = 0;
  std::uint32_t group_count = 0;
  // Instruction i owns the visit keys key + [0, loop_depth]: one per number of enclosing optional repetitions
  // that began at the current position. Threads that wait for a unit, or have matched, need only one.
  std::uint32_t key_count = 0;
  // The most threads that can wait for the next unit at once: one per consume instruction.
  std::uint32_t consume_count = 0;
};

}  // namespace nolva::regex
