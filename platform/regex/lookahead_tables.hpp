#pragma once

// For every lookahead of a program, whether its body matches at each position of the input. Each table comes
// from one backward pass of the reversed body over the input, as a set of states without priorities: time
// input x body, memory one bit per input byte, no matter how often the matcher asks.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/regex/program.hpp"

namespace nolva::regex {

class LookaheadTables {
 public:
  // Empty when the program has no lookaheads.
  LookaheadTables(const Program& program, std::string_view input);

  // Whether lookahead `index` holds at byte offset `offset` (a unit boundary), its negation applied.
  [[nodiscard]] bool holds(std::uint32_t index, std::size_t offset) const noexcept {
    const bool body_matches = (tables_[index][offset >> 6] >> (offset & 63)) & 1;
    return body_matches != program_.lookaheads[index].negated;
  }

 private:
  void compute(std::uint32_t index);

  const Program& program_;
  std::string_view input_;
  std::vector<std::uint64_t> boundaries_;  // bit i: a unit begins (or the input ends) at byte i
  std::vector<std::vector<std::uint64_t>> tables_;
};

}  // namespace nolva::regex
