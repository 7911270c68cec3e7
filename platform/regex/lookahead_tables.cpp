/*
 * Simulates each reversed lookahead body from the end of the input to its start, setting a bit
 * wherever a body match begins. The constructor first marks where units begin, so that the text
 * can be walked backwards, then fills the tables one by one. Within a pass, `current` holds the
 * consume instructions waiting for the unit to the left, and `follow` expands every state that
 * reads nothing, collecting the next such set.
 */
#include "platform/regex/lookahead_tables.hpp"

#include <algorithm>

#include "platform/regex/input_text.hpp"

namespace nolva::regex {
namespace {

bool bit(const std::vector<std::uint64_t>& bits, std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void set_bit(std::vector<std::uint64_t>& bits, std::size_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

LookaheadTables::LookaheadTables(const Program& program, std::string_view input) : program_(program), input_(input) {
  if (program.lookaheads.empty()) return;
  // Offsets run from 0 to size inclusive, so 64 bytes need 65 bits and thus two words.
  const std::size_t words = input.size() / 64 + 1;
  boundaries_.assign(words, 0);
  for (std::size_t at = 0; at < input.size(); at += decode_unit(input, at).length) set_bit(boundaries_, at);
  set_bit(boundaries_, input.size());
  tables_.assign(program.lookaheads.size(), std::vector<std::uint64_t>(words, 0));
  // From last to first, because a body reads the tables of lookaheads nested in it, and those have
  // higher indices.
  for (std::size_t i = program.lookaheads.size(); i-- > 0;) compute(static_cast<std::uint32_t>(i));
}

void LookaheadTables::compute(std::uint32_t index) {
  const std::vector<Instruction>& code = program_.code;
  std::vector<std::uint64_t>& table = tables_[index];
  std::vector<std::uint32_t> stamps(code.size(), 0);
  std::uint32_t generation = 0;
  // Forgets all visits without clearing the stamps. It must run before the first follow too, as
  // the initial stamps equal generation 0 and would look visited.
  const auto next_generation = [&stamps, &generation] {
    if (++generation == 0) {
      std::fill(stamps.begin(), stamps.end(), 0);
      generation = 1;
    }
  };
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> stack;

  // Needs at > 0. The search ends at the latest at byte 0, which is marked in any non-empty input.
  const auto previous_boundary = [this](std::size_t at) {
    std::size_t b = at - 1;
    while (!bit(boundaries_, b)) --b;  // at most three steps: units are one to four bytes
    return b;
  };
  const auto unit_before = [&](std::size_t at) {
    return at == 0 ? kNoUnit : decode_unit(input_, previous_boundary(at)).value;
  };

  // Every state reachable without reading from pc at `at`; states that wait for a unit go to `into`.
  const auto follow = [&](std::uint32_t start, const TextPosition& at, std::vector<std::uint32_t>& into) {
    stack.push_back(start);
    while (!stack.empty()) {
      std::uint32_t pc = stack.back();
      stack.pop_back();
      for (;;) {
        // Stamps are shared by all follow calls at one position, so no state is listed twice and a
        // loop that reads nothing ends here.
        if (stamps[pc] == generation) break;
        stamps[pc] = generation;
        const Instruction& in = code[pc];
        bool alive = true;
        switch (in.op) {
          case Opcode::consume:
            into.push_back(pc);
            alive = false;
            break;
          case Opcode::match:
            // Moving backwards, the end of the code is the left edge of the body match, which is
            // where the lookahead is asked.
            set_bit(table, at.offset);
            alive = false;
            break;
          case Opcode::jump:
            pc = in.a;
            continue;
          case Opcode::split:
            stack.push_back(in.b);
            pc = in.a;
            continue;
          case Opcode::assertion:
            alive = assertion_holds(static_cast<AssertionKind>(in.a), at);
            break;
          case Opcode::lookahead:
            alive = holds(in.a, at.offset);
            break;
          case Opcode::save:
          case Opcode::clear_captures:
          case Opcode::iteration_start:
          case Opcode::iteration_end:
            break;
        }
        if (!alive) break;
        ++pc;
      }
    }
  };

  const std::uint32_t entry = program_.lookaheads[index].entry;
  std::size_t at = input_.size();
  next_generation();
  follow(entry, TextPosition{at, unit_before(at), kNoUnit}, current);
  while (at > 0) {
    const std::size_t begin = previous_boundary(at);
    const char32_t unit = decode_unit(input_, begin).value;
    const TextPosition position{begin, unit_before(begin), unit};
    next_generation();
    next.clear();
    for (std::uint32_t pc : current) {
      // With body `ab` (code b, a, match) and input "xab", b is read back to offset 2, then a to
      // offset 1, where match sets bit 1.
      if (program_.sets[code[pc].a].contains(unit)) follow(pc + 1, position, next);
    }
    // A body match may end anywhere: start one here too.
    follow(entry, position, next);
    current.swap(next);
    at = begin;
  }
}

}  // namespace nolva::regex
