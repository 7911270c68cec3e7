// An expression and an input from outside bytes: the first line is the expression, the rest the input. Compiling
// gives an expression or an error, never a crash, an exception or a hang; a compiled one is matched with and
// without ignoring case, and the results must be consistent: test() agrees with match(), there is one capture per
// group, every span lies inside the input on unit boundaries, and when ignoring case the letter case of the input
// changes nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/regular_expression.hpp"

namespace {

void require(bool condition, const char* what, std::string_view pattern) {
  if (condition) return;
  std::fprintf(stderr, "%s: /%.*s/\n", what, static_cast<int>(pattern.size()), pattern.data());
  std::abort();
}

// Where units begin, found independently of the engine: the length of the well-formed UTF-8 sequence at each
// unit (Unicode's table 3-7), or one byte where none begins.
std::vector<bool> unit_boundaries(std::string_view input) {
  struct Lead {
    unsigned char first, last, second_low, second_high;
    std::size_t length;
  };
  static constexpr Lead kLeads[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
                                    {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
                                    {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                                    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
  std::vector<bool> boundary(input.size() + 1, false);
  std::size_t at = 0;
  while (at < input.size()) {
    boundary[at] = true;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[at + i]); };
    std::size_t length = 1;
    for (const Lead& lead : kLeads) {
      if (byte(0) < lead.first || byte(0) > lead.last || at + lead.length > input.size()) continue;
      bool well_formed = byte(1) >= lead.second_low && byte(1) <= lead.second_high;
      for (std::size_t i = 2; i < lead.length; ++i) well_formed = well_formed && byte(i) >= 0x80 && byte(i) <= 0xBF;
      if (well_formed) length = lead.length;
    }
    at += length;
  }
  boundary[input.size()] = true;
  return boundary;
}

std::optional<nolva::regex::Captures> check(const nolva::regex::RegularExpression& expression, std::string_view pattern,
                                            std::string_view input) {
  auto captures = expression.match(input);
  require(expression.test(input) == captures.has_value(), "test() and match() disagree", pattern);
  if (!captures) return captures;
  require(captures->size() == expression.group_count(), "wrong number of captures", pattern);
  const std::vector<bool> boundaries = unit_boundaries(input);
  for (const auto& span : *captures) {
    if (!span) continue;
    require(span->begin <= span->end && span->end <= input.size(), "capture outside the input", pattern);
    require(boundaries[span->begin] && boundaries[span->end], "capture splits a unit", pattern);
  }
  return captures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = bytes.find('\n');
  const std::string_view pattern = bytes.substr(0, newline);
  const std::string_view input = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);

  const auto exact = nolva::regex::RegularExpression::compile(pattern, false);
  const auto folded = nolva::regex::RegularExpression::compile(pattern, true);
  require(exact.has_value() == folded.has_value(), "ignoring case changes whether the expression compiles", pattern);
  if (!exact) {
    require(!exact.error().message.empty(), "an error without a message", pattern);
    return 0;
  }
  check(*exact, pattern, input);
  std::string lower(input);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  require(check(*folded, pattern, input) == check(*folded, pattern, lower), "letter case matters when ignoring it",
          pattern);
  return 0;
}
