/*
 * Joins the stages behind one class: compile() parses the source and compiles the tree into an
 * immutable program that copies of the object share, and match() and test() run that program over
 * an input.
 */
#include "platform/regex/regular_expression.hpp"

#include <new>

#include "platform/regex/compiler.hpp"
#include "platform/regex/matcher.hpp"
#include "platform/regex/parser.hpp"
#include "platform/regex/program.hpp"

namespace nolva::regex {

Expected<RegularExpression> RegularExpression::compile(std::string_view source, bool ignore_case) {
  try {
    auto tree = parse_expression(source, ignore_case);
    if (!tree) return Unexpected(std::move(tree).error());
    auto program = compile_program(*tree);
    if (!program) return Unexpected(std::move(program).error());
    return RegularExpression(std::make_shared<const Program>(std::move(*program)));
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to compile the expression");
  }
}

std::optional<Captures> RegularExpression::match(std::string_view input) const noexcept {
  if (!program_) return std::nullopt;
  const auto slots = run_program(*program_, input, true);
  if (!slots) return std::nullopt;
  Captures captures(program_->group_count);
  for (std::size_t i = 0; i < captures.size(); ++i) {
    // Slots come in pairs without one for the whole match: captures[0], which is group 1, reads
    // slots 0 and 1, and group 2 reads slots 2 and 3. A pair with either end unset leaves nullopt.
    const std::size_t begin = (*slots)[2 * i];
    const std::size_t end = (*slots)[2 * i + 1];
    if (begin != kUnsetSlot && end != kUnsetSlot) captures[i] = Span{begin, end};
  }
  return captures;
}

bool RegularExpression::test(std::string_view input) const noexcept {
  return program_ && run_program(*program_, input, false).has_value();
}

std::size_t RegularExpression::group_count() const noexcept { return program_ ? program_->group_count : 0; }

}  // namespace nolva::regex
