/*
 * Translates a syntax tree into matcher instructions in one growing array, where the code of a
 * node runs on into whatever is emitted after it. A pass over the nodes first finds which can
 * match nothing and which groups they hold; the emitters use this to place repetition checks and
 * capture clearing. The main expression is emitted first, then lookahead bodies from a queue that
 * emitting itself fills. Forward branches are pushed with zero targets and patched once the target
 * index exists. Visit keys are numbered last, over the finished code.
 */
#include "platform/regex/compiler.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace nolva::regex {
namespace {

// What the compiler needs to know of each node, found bottom-up (children always precede their parents).
struct NodeFacts {
  bool nullable = false;          // can match without reading (assertions count as passing)
  std::uint32_t first_group = 0;  // the groups inside, a contiguous range of numbers; 0 when none
  std::uint32_t last_group = 0;
};

std::vector<NodeFacts> gather_facts(const SyntaxTree& tree) {
  std::vector<NodeFacts> facts(tree.nodes.size());
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const Node& node = tree.nodes[i];
    NodeFacts& f = facts[i];
    // Widens the node's range to cover the child's. A child without groups is skipped because its
    // 0 would win the min; ranges 2..2 and 3..4 give 2..4.
    auto take_groups = [&f](const NodeFacts& child) {
      if (child.first_group == 0) return;
      f.first_group = f.first_group == 0 ? child.first_group : std::min(f.first_group, child.first_group);
      f.last_group = std::max(f.last_group, child.last_group);
    };
    switch (node.kind) {
      case NodeKind::empty:
      case NodeKind::assertion:
        f.nullable = true;
        break;
      case NodeKind::units:
        f.nullable = false;
        break;
      case NodeKind::sequence:
        // An empty sequence stays nullable, and one child that must read a unit is enough to clear
        // this.
        f.nullable = true;
        for (std::uint32_t c : node.children) {
          f.nullable = f.nullable && facts[c].nullable;
          take_groups(facts[c]);
        }
        break;
      case NodeKind::alternation:
        f.nullable = false;
        for (std::uint32_t c : node.children) {
          f.nullable = f.nullable || facts[c].nullable;
          take_groups(facts[c]);
        }
        break;
      case NodeKind::capture:
        f = facts[node.children[0]];
        f.first_group = f.first_group == 0 ? node.group : std::min(f.first_group, node.group);
        f.last_group = std::max(f.last_group, node.group);
        break;
      case NodeKind::repeat:
        f = facts[node.children[0]];
        f.nullable = f.nullable || node.min == 0;
        break;
      case NodeKind::lookahead:
        // Groups inside a lookahead never report a capture, so they need no clearing either.
        f.nullable = true;
        break;
    }
  }
  return facts;
}

class Compiler {
 public:
  explicit Compiler(const SyntaxTree& tree) : tree_(tree), facts_(gather_facts(tree)) {}

  Expected<Program> run() {
    program_.sets = tree_.sets;
    program_.group_count = tree_.group_count;
    program_.entry = 0;
    emit(tree_.root, Context{false, 0});
    push(Opcode::match, 0, 0, 0);
    // Lookahead bodies, each after the part that refers to it; nested ones get higher indices.
    while (!pending_.empty() && !too_large_) {
      // Copied out before the pop, since emitting the body may queue further bodies.
      const auto [node, index] = pending_.front();
      pending_.pop_front();
      program_.lookaheads[index].entry = static_cast<std::uint32_t>(program_.code.size());
      emit(node, Context{true, 0});
      push(Opcode::match, 0, 0, 0);
    }
    if (too_large_) {
      return fail("the expression is too large (more than " + std::to_string(kMaxInstructions) +
                  " instructions once its counted repetitions are written out)");
    }
    if (program_.lookaheads.size() > kMaxLookaheads) {
      return fail("the expression has more than " + std::to_string(kMaxLookaheads) + " lookaheads");
    }
    std::size_t keys = 0;
    for (Instruction& in : program_.code) {
      // Each instruction owns loop_depth + 1 consecutive keys, so depths 0, 2, 0 start at keys 0,
      // 1 and 4 and use 5 in all. A consume must have just one key: with more, the same
      // instruction could join a thread list several times in one position and overrun its
      // consume_count + 1 places.
      if (in.op == Opcode::consume || in.op == Opcode::match) in.loop_depth = 0;
      in.key = static_cast<std::uint32_t>(keys);
      keys += std::size_t{in.loop_depth} + 1;
      if (in.op == Opcode::consume) ++program_.consume_count;
    }
    if (keys > kMaxVisitKeys) return fail("the expression nests too many optional repetitions for its size");
    program_.key_count = static_cast<std::uint32_t>(keys);
    const std::size_t slots = std::size_t{program_.group_count} * 2;
    // The matcher gives every thread its own copy of all slots, with consume_count + 1 threads to
    // a list: 10 groups and 99 consumes come to 20 x 100 = 2000.
    if (slots * (std::size_t{program_.consume_count} + 1) > kMaxThreadSlots) {
      return fail("the expression has too many capturing groups for its size");
    }
    return std::move(program_);
  }

 private:
  // reverse: a lookahead body, compiled back to front with no captures and no repetition checks (one backward
  // pass only asks whether the body matches, which neither affects). depth: enclosing optional repetitions.
  struct Context {
    bool reverse;
    std::uint16_t depth;
  };

  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.code.size()); }

  // Returns the index of the new instruction. At the limit nothing is added and the returned index
  // lies just past the code, which patch ignores, so callers need no check of their own.
  std::uint32_t push(Opcode op, std::uint32_t a, std::uint32_t b, std::uint16_t depth) {
    if (program_.code.size() >= kMaxInstructions) {
      too_large_ = true;
      return here();
    }
    program_.code.push_back(Instruction{op, depth, a, b, 0});
    return here() - 1;
  }

  void patch(std::uint32_t at, std::uint32_t a, std::uint32_t b) {
    if (at < program_.code.size()) {
      program_.code[at].a = a;
      program_.code[at].b = b;
    }
  }

  // Appends the code for one node and its subtree. Success means falling through to the next
  // instruction, so callers only have to emit the parts in order.
  void emit(std::uint32_t index, Context ctx) {
    if (too_large_) return;
    const Node& node = tree_.nodes[index];
    switch (node.kind) {
      case NodeKind::empty:
        return;
      case NodeKind::units:
        push(Opcode::consume, node.set, 0, ctx.depth);
        return;
      case NodeKind::assertion:
        push(Opcode::assertion, static_cast<std::uint32_t>(node.assertion), 0, ctx.depth);
        return;
      case NodeKind::sequence:
        // The backward pass reads the last unit first, so `abc` is emitted as c, b, a. Assertions
        // need no such change, as they test a position and not a direction.
        if (ctx.reverse) {
          for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) emit(*it, ctx);
        } else {
          for (std::uint32_t child : node.children) emit(child, ctx);
        }
        return;
      case NodeKind::alternation:
        emit_alternation(node, ctx);
        return;
      case NodeKind::capture:
        if (ctx.reverse) {
          emit(node.children[0], ctx);
          return;
        }
        // Group 1 owns slots 0 and 1, group 2 owns slots 2 and 3: the even slot takes the begin,
        // the odd one the end.
        push(Opcode::save, (node.group - 1) * 2, 0, ctx.depth);
        emit(node.children[0], ctx);
        push(Opcode::save, (node.group - 1) * 2 + 1, 0, ctx.depth);
        return;
      case NodeKind::repeat:
        emit_repeat(node, ctx);
        return;
      case NodeKind::lookahead: {
        // Keyed by node, so a lookahead inside a counted repetition gets one body and one table
        // however many copies refer to it. The entry stays 0 until run() reaches the body in the
        // queue.
        auto [it, added] = lookahead_index_.try_emplace(index, static_cast<std::uint32_t>(program_.lookaheads.size()));
        if (added) {
          program_.lookaheads.push_back(LookaheadBody{0, node.negated});
          pending_.emplace_back(node.children[0], it->second);
        }
        push(Opcode::lookahead, it->second, 0, ctx.depth);
        return;
      }
    }
  }

  // The first target of a split has priority, which keeps the alternatives in written order. `a|b`
  // becomes 0: split 1, 3; 1: consume a; 2: jump 4; 3: consume b. The last alternative needs
  // neither split nor jump.
  void emit_alternation(const Node& node, Context ctx) {
    std::vector<std::uint32_t> jumps;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i + 1 == node.children.size()) {
        emit(node.children[i], ctx);
        break;
      }
      const std::uint32_t split = push(Opcode::split, 0, 0, ctx.depth);
      emit(node.children[i], ctx);
      jumps.push_back(push(Opcode::jump, 0, 0, ctx.depth));
      patch(split, split + 1, here());
    }
    for (std::uint32_t jump : jumps) patch(jump, here(), 0);
  }

  // One repetition of the body: clears its captures, and if it is optional and may match nothing, fails when it
  // does (ECMAScript's RepeatMatcher).
  void emit_iteration(const Node& node, Context ctx, bool optional) {
    const std::uint32_t body = node.children[0];
    const NodeFacts& facts = facts_[body];
    // Mandatory copies are left unchecked because they may match nothing: `(?:a?){2}` has to
    // accept empty input.
    const bool checked = optional && !ctx.reverse && facts.nullable;
    Context inner = ctx;
    if (checked) {
      inner.depth = static_cast<std::uint16_t>(ctx.depth + 1);
      push(Opcode::iteration_start, inner.depth, 0, inner.depth);
    }
    // The end slot is exclusive: groups 2..3 clear slots 2 to 5, given as 2 and 6. This comes
    // before the body so that captures of an earlier iteration do not survive into this one.
    if (!ctx.reverse && facts.first_group != 0) {
      push(Opcode::clear_captures, (facts.first_group - 1) * 2, facts.last_group * 2, inner.depth);
    }
    emit(body, inner);
    if (checked) push(Opcode::iteration_end, inner.depth, 0, inner.depth);
  }

  void emit_repeat(const Node& node, Context ctx) {
    for (std::uint32_t i = 0; i < node.min && !too_large_; ++i) emit_iteration(node, ctx, false);
    if (node.max == kUnbounded) {
      // `a*` becomes 0: split 1, 3; 1: consume a; 2: jump 0. A lazy repetition has the same layout
      // with the split's targets swapped, so leaving is tried first.
      const std::uint32_t head = push(Opcode::split, 0, 0, ctx.depth);
      emit_iteration(node, ctx, true);
      push(Opcode::jump, head, 0, ctx.depth);
      const std::uint32_t exit = here();
      if (node.greedy) {
        patch(head, head + 1, exit);
      } else {
        patch(head, exit, head + 1);
      }
      return;
    }
    // Every split leaves to the same exit, because declining one optional copy declines the later
    // ones too. `a{1,3}` becomes 0: consume; 1: split 2, 5; 2: consume; 3: split 4, 5; 4: consume.
    std::vector<std::uint32_t> splits;
    for (std::uint32_t i = node.min; i < node.max && !too_large_; ++i) {
      splits.push_back(push(Opcode::split, 0, 0, ctx.depth));
      emit_iteration(node, ctx, true);
    }
    const std::uint32_t exit = here();
    for (std::uint32_t split : splits) {
      if (node.greedy) {
        patch(split, split + 1, exit);
      } else {
        patch(split, exit, split + 1);
      }
    }
  }

  const SyntaxTree& tree_;
  std::vector<NodeFacts> facts_;
  Program program_;
  std::deque<std::pair<std::uint32_t, std::uint32_t>> pending_;  // (body node, lookahead index)
  std::unordered_map<std::uint32_t, std::uint32_t> lookahead_index_;
  // Never reset once set. The code is then cut short, with branches possibly unpatched, so run()
  // must refuse it.
  bool too_large_ = false;
};

}  // namespace

Expected<Program> compile_program(const SyntaxTree& tree) { return Compiler(tree).run(); }

}  // namespace nolva::regex
