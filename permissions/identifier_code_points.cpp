#include "permissions/identifier_code_points.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace nolva::permissions {

namespace {

enum class NameClass : std::uint8_t { start, continue_only };

// A run of code points of one class, kept in eight bytes: the table holds about a thousand runs.
struct Run {
  char32_t first;
  std::uint16_t span;  // last - first
  NameClass kind;

  consteval Run(char32_t first_code_point, char32_t last_code_point, NameClass name_class)
      : first(first_code_point), span(checked_span(first_code_point, last_code_point)), kind(name_class) {}

  static consteval std::uint16_t checked_span(char32_t first_code_point, char32_t last_code_point) {
    // Not a constant expression when a run does not fit: the build fails instead of the table shrinking.
    if (last_code_point < first_code_point || last_code_point - first_code_point > 0xFFFF) throw "run too long";
    return static_cast<std::uint16_t>(last_code_point - first_code_point);
  }
};

constexpr Run kRuns[] = {
#include "permissions/identifier_table.inc"
};

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

const Run* find(char32_t c) noexcept {
  const auto* it = std::upper_bound(std::begin(kRuns), std::end(kRuns), c,
                                    [](char32_t value, const Run& run) { return value < run.first; });
  if (it == std::begin(kRuns)) return nullptr;
  --it;
  return c - it->first <= it->span ? it : nullptr;
}

}  // namespace

bool is_identifier_start(char32_t c) noexcept {
  if (c == '$' || c == '_') return true;
  const Run* run = find(c);
  return run && run->kind == NameClass::start;
}

bool is_identifier_part(char32_t c) noexcept {
  if (c == '$' || c == kZeroWidthNonJoiner || c == kZeroWidthJoiner) return true;
  return find(c) != nullptr;
}

}  // namespace nolva::permissions
