#pragma once

// Regular expressions in ECMAScript's syntax (as with the "u" flag), matched against a whole input without
// backtracking: time grows with input length times expression size and the stack stays flat, whatever the input.
// Captures are those ECMAScript's backtracking gives for a match of the whole input. Input is UTF-8, read as code
// points (a byte that begins no well-formed sequence is one unit); capture spans are byte offsets.
//
// Refused with an error: back-references, named groups, lookbehind, property escapes, capturing groups inside a
// positive lookahead, and expressions too large or too deeply nested. Nothing here throws.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::regex {

struct Program;

// Bytes [begin, end) of the input.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// One entry per group, 1..N; nullopt for a group that took no part in the match.
using Captures = std::vector<std::optional<Span>>;

class RegularExpression {
 public:
  // ignore_case folds ASCII letters only: the inputs here are canonical ASCII address parts.
  static Expected<RegularExpression> compile(std::string_view source, bool ignore_case = false);

  // An expression that matches nothing; compile() makes the real ones.
  RegularExpression() = default;

  // Whether the whole input matches, and the captures of that match.
  [[nodiscard]] std::optional<Captures> match(std::string_view input) const noexcept;
  // The same without the captures, which makes it cheaper.
  [[nodiscard]] bool test(std::string_view input) const noexcept;
  [[nodiscard]] std::size_t group_count() const noexcept;

 private:
  explicit RegularExpression(std::shared_ptr<const Program> program) : program_(std::move(program)) {}

  std::shared_ptr<const Program> program_;
};

}  // namespace nolva::regex
