/*
 * Keeps a set of character units as sorted ranges that neither overlap nor touch, plus a bitmap of
 * the units below 128. The operations here edit the range list and then call normalise, which
 * restores that form and rebuilds the bitmap. Negation and the binary search rely on it, so new
 * code that changes ranges_ must end the same way.
 */
#include "platform/regex/code_point_set.hpp"

#include <algorithm>

namespace nolva::regex {

CodePointSet CodePointSet::of(char32_t unit) {
  CodePointSet set;
  set.add(unit);
  return set;
}

CodePointSet CodePointSet::from_ranges(std::vector<UnitRange> ranges) {
  CodePointSet set;
  // The ranges may come unsorted, overlapping or reversed; one normalise call sorts them all out.
  set.ranges_ = std::move(ranges);
  set.normalise();
  return set;
}

CodePointSet CodePointSet::digits() {
  CodePointSet set;
  set.add_range('0', '9');
  return set;
}

CodePointSet CodePointSet::word_characters() {
  CodePointSet set;
  set.add_range('0', '9');
  set.add_range('A', 'Z');
  set.add('_');
  set.add_range('a', 'z');
  return set;
}

CodePointSet CodePointSet::white_space() {
  CodePointSet set;
  set.add_range(0x09, 0x0D);
  set.add(0x20);
  set.add(0xA0);
  set.add(0x1680);
  set.add_range(0x2000, 0x200A);
  set.add_range(0x2028, 0x2029);
  set.add(0x202F);
  set.add(0x205F);
  set.add(0x3000);
  set.add(0xFEFF);
  return set;
}

CodePointSet CodePointSet::line_terminators() {
  CodePointSet set;
  set.add(0x0A);
  set.add(0x0D);
  set.add_range(0x2028, 0x2029);
  return set;
}

CodePointSet CodePointSet::everything() {
  CodePointSet set;
  set.add_range(0, kLastUnit);
  return set;
}

void CodePointSet::add_range(char32_t first, char32_t last) {
  // A reversed range adds nothing, and one that runs past kLastUnit is cut there.
  if (first > last || first > kLastUnit) return;
  ranges_.push_back({first, std::min(last, kLastUnit)});
  normalise();
}

void CodePointSet::add_set(const CodePointSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  normalise();
}

// Collects the gaps between the ranges: '0'..'9' becomes 0..2F and 3A..kLastUnit. An empty set
// becomes everything, and the full set becomes empty.
void CodePointSet::negate() {
  std::vector<UnitRange> out;
  char32_t next = 0;
  bool open = true;  // whether units from `next` on are still to be covered
  for (const UnitRange& r : ranges_) {
    if (r.first > next) out.push_back({next, r.first - 1});
    if (r.last == kLastUnit) {
      open = false;
      break;
    }
    next = r.last + 1;
  }
  if (open) out.push_back({next, kLastUnit});
  ranges_ = std::move(out);
  // The gaps are already in order; this call is needed to rebuild the bitmap.
  normalise();
}

void CodePointSet::add_ascii_case_variants() {
  // Gathered separately, because growing ranges_ inside the loop would invalidate its iterators.
  // For 'X'..'c' the overlap 'a'..'c' adds 'A'..'C', and 'X'..'Z' adds 'x'..'z'.
  std::vector<UnitRange> extra;
  for (const UnitRange& r : ranges_) {
    const char32_t lower_first = std::max<char32_t>(r.first, 'a');
    const char32_t lower_last = std::min<char32_t>(r.last, 'z');
    if (lower_first <= lower_last) extra.push_back({lower_first - 0x20, lower_last - 0x20});
    const char32_t upper_first = std::max<char32_t>(r.first, 'A');
    const char32_t upper_last = std::min<char32_t>(r.last, 'Z');
    if (upper_first <= upper_last) extra.push_back({upper_first + 0x20, upper_last + 0x20});
  }
  ranges_.insert(ranges_.end(), extra.begin(), extra.end());
  normalise();
}

void CodePointSet::normalise() {
  std::erase_if(ranges_, [](const UnitRange& r) { return r.first > r.last || r.first > kLastUnit; });
  for (UnitRange& r : ranges_) r.last = std::min(r.last, kLastUnit);
  std::sort(ranges_.begin(), ranges_.end(), [](const UnitRange& a, const UnitRange& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (const UnitRange& r : ranges_) {
    // The + 1 also joins neighbours: 30..39 and 3A..40 become 30..40. Writing in place works
    // because kept never passes the range being read.
    if (kept > 0 && r.first <= ranges_[kept - 1].last + 1) {
      ranges_[kept - 1].last = std::max(ranges_[kept - 1].last, r.last);
    } else {
      ranges_[kept++] = r;
    }
  }
  ranges_.resize(kept);
  ascii_ = {};
  for (const UnitRange& r : ranges_) {
    if (r.first >= 128) break;
    // Each word holds 64 units: 'A' (65) sets bit 1 of word 1.
    for (char32_t c = r.first; c <= std::min<char32_t>(r.last, 127); ++c)
      ascii_[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
}

bool CodePointSet::contains_beyond_ascii(char32_t unit) const noexcept {
  // The first range that ends at or after the unit.
  auto it =
      std::lower_bound(ranges_.begin(), ranges_.end(), unit, [](const UnitRange& r, char32_t u) { return r.last < u; });
  // That range may start after the unit, which then lies in a gap: in white_space(), 2020 finds
  // 2028..2029 and is not contained.
  return it != ranges_.end() && it->first <= unit;
}

}  // namespace nolva::regex
