#include "platform/regex/matcher.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/regex/input_text.hpp"
#include "platform/regex/lookahead_tables.hpp"

namespace nolva::regex {
namespace {

constexpr std::uint32_t kNoRepetitionHere = std::numeric_limits<std::uint32_t>::max();

// Threads waiting for the next unit, in priority order, each with its capture slots; storage is the matcher's.
struct ThreadList {
  std::uint32_t* pcs;
  std::size_t* slots;
  std::size_t count = 0;
};

class Matcher {
 public:
  Matcher(const Program& program, std::string_view input, bool captures)
      : code_(program.code.data()),
        sets_(program.sets.data()),
        program_(program),
        input_(input),
        tables_(program, input),
        slot_count_(captures ? std::size_t{program.group_count} * 2 : 0) {
    const std::size_t threads = std::size_t{program.consume_count} + 1;
    keys_.assign(std::size_t{program.key_count} + 2 * threads, 0);
    slots_.assign(slot_count_ * (2 * threads + 2), kUnsetSlot);
    stamps_ = keys_.data();
    current_ = ThreadList{keys_.data() + program.key_count, slots_.data(), 0};
    next_ = ThreadList{current_.pcs + threads, slots_.data() + slot_count_ * threads, 0};
    work_ = slots_.data() + slot_count_ * 2 * threads;
    unset_ = work_ + slot_count_;
    stack_.resize(64);
  }

  std::optional<std::vector<std::size_t>> run() {
    const std::size_t size = input_.size();
    Position at{{0, kNoUnit, kNoUnit}, 0};
    if (size > 0) {
      const DecodedUnit first = decode_unit(input_, 0);
      at = Position{{0, kNoUnit, first.value}, first.length};
    }
    next_generation();
    if (follow(program_.entry, unset_, at.text, current_)) return result();
    while (at.text.offset < size && current_.count > 0) {
      const char32_t unit = at.text.after;
      const std::size_t offset = at.text.offset + at.after_length;
      Position next_at{{offset, unit, kNoUnit}, 0};
      if (offset < size) {
        const DecodedUnit after = decode_unit(input_, offset);
        next_at.text.after = after.value;
        next_at.after_length = after.length;
      }
      next_generation();
      next_.count = 0;
      for (std::size_t i = 0; i < current_.count; ++i) {
        const std::uint32_t pc = current_.pcs[i];
        if (!sets_[code_[pc].a].contains(unit)) continue;
        if (follow(pc + 1, current_.slots + i * slot_count_, next_at.text, next_)) return result();
      }
      std::swap(current_, next_);
      at = next_at;
    }
    return std::nullopt;
  }

 private:
  struct Position {
    TextPosition text;
    std::uint32_t after_length;
  };

  struct Frame {
    std::uint32_t pc;         // instruction to explore, or the slot to restore
    std::uint32_t repeating;  // loop depth of the outermost optional repetition that began here
    std::size_t value;        // the slot's earlier value
    bool restore;
  };

  std::vector<std::size_t> result() const { return std::vector<std::size_t>(work_, work_ + slot_count_); }

  void push(const Frame& frame) {
    if (stack_size_ == stack_.size()) stack_.resize(stack_.size() * 2);
    stack_[stack_size_++] = frame;
  }

  // Forgets every visit: a new position.
  void next_generation() {
    if (++generation_ == 0) {
      std::fill(stamps_, stamps_ + program_.key_count, 0);
      generation_ = 1;
    }
  }

  // Explores every path from pc that reads nothing, in priority order, as backtracking would try them; threads that
  // wait for a unit join `into`. True when a path reaches the end of the program at the end of the input: being
  // the first to do so, it is the match (left in work_).
  bool follow(std::uint32_t start, const std::size_t* slots, const TextPosition& at, ThreadList& into) {
    std::copy(slots, slots + slot_count_, work_);
    std::uint32_t pc = start;
    std::uint32_t repeating = kNoRepetitionHere;
    for (;;) {
      const Instruction& in = code_[pc];
      // repeating >= 1 always, so a depth of 0 gives the instruction's first key.
      const std::uint32_t key = in.key + std::min<std::uint32_t>(repeating, std::uint32_t{in.loop_depth} + 1) - 1;
      bool alive = false;
      if (stamps_[key] != generation_) {
        stamps_[key] = generation_;
        alive = true;
        switch (in.op) {
          case Opcode::consume:
            into.pcs[into.count] = pc;
            std::copy(work_, work_ + slot_count_, into.slots + into.count * slot_count_);
            ++into.count;
            alive = false;
            break;
          case Opcode::match:
            if (at.after == kNoUnit) return true;
            alive = false;
            break;
          case Opcode::jump:
            pc = in.a;
            continue;
          case Opcode::split:
            push(Frame{in.b, repeating, 0, false});
            pc = in.a;
            continue;
          case Opcode::save:
            if (slot_count_ > 0) {
              push(Frame{in.a, 0, work_[in.a], true});
              work_[in.a] = at.offset;
            }
            break;
          case Opcode::clear_captures:
            for (std::uint32_t s = in.a; s < in.b && s < slot_count_; ++s) {
              if (work_[s] == kUnsetSlot) continue;
              push(Frame{s, 0, work_[s], true});
              work_[s] = kUnsetSlot;
            }
            break;
          case Opcode::iteration_start:
            repeating = std::min(repeating, in.a);
            break;
          case Opcode::iteration_end:
            alive = in.a < repeating;
            break;
          case Opcode::assertion:
            alive = assertion_holds(static_cast<AssertionKind>(in.a), at);
            break;
          case Opcode::lookahead:
            alive = tables_.holds(in.a, at.offset);
            break;
        }
      }
      if (alive) {
        ++pc;
        continue;
      }
      // This path ends: undo its captures back to the latest untried alternative, and take that.
      for (;;) {
        if (stack_size_ == 0) return false;
        const Frame& frame = stack_[--stack_size_];
        if (frame.restore) {
          work_[frame.pc] = frame.value;
          continue;
        }
        pc = frame.pc;
        repeating = frame.repeating;
        break;
      }
    }
  }

  const Instruction* code_;
  const CodePointSet* sets_;
  const Program& program_;
  std::string_view input_;
  LookaheadTables tables_;
  std::size_t slot_count_;
  std::vector<std::uint32_t> keys_;  // visit stamps, then both lists' instructions
  std::vector<std::size_t> slots_;   // both lists' slots, then the working and the unset slots
  std::uint32_t* stamps_;
  std::uint32_t generation_ = 0;
  ThreadList current_;
  ThreadList next_;
  std::size_t* work_;
  const std::size_t* unset_;
  std::vector<Frame> stack_;  // untried alternatives and captures to restore, stack_size_ of them
  std::size_t stack_size_ = 0;
};

}  // namespace

std::optional<std::vector<std::size_t>> run_program(const Program& program, std::string_view input, bool captures) {
  if (program.code.empty()) return std::nullopt;
  return Matcher(program, input, captures).run();
}

}  // namespace nolva::regex
