#pragma once

// An expression as the parser reads it: nodes in one arena, children by index, so that neither building nor
// destroying a deeply nested expression recurses through the nodes.

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/regex/code_point_set.hpp"

namespace nolva::regex {

enum class NodeKind : std::uint8_t {
  empty,        // matches the empty text
  units,        // one unit from a set: a literal, `.`, a class or a class escape
  sequence,     // children one after another
  alternation,  // the first child that leads to a match, in order
  capture,      // a numbered group around its child
  repeat,       // its child min..max times
  assertion,    // ^ $ \b \B
  lookahead,    // (?=child) or (?!child)
};

enum class AssertionKind : std::uint8_t { input_start, input_end, word_boundary, not_word_boundary };

inline constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();

struct Node {
  NodeKind kind = NodeKind::empty;
  std::vector<std::uint32_t> children;
  std::uint32_t set = 0;    // units: index into SyntaxTree::sets
  std::uint32_t group = 0;  // capture: its number, from 1
  std::uint32_t min = 0;    // repeat
  std::uint32_t max = 0;    // repeat; kUnbounded for no limit
  bool greedy = true;       // repeat
  bool negated = false;     // lookahead
  AssertionKind assertion = AssertionKind::input_start;
};

struct SyntaxTree {
  std::vector<Node> nodes;
  std::vector<CodePointSet> sets;
  std::uint32_t root = 0;
  std::uint32_t group_count = 0;
};

}  // namespace nolva::regex
