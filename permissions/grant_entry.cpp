/*
 * Tests one grant entry against a request, its context against the origin and its patterns against
 * the labels; both functions are pure checks without state.
 */
#include "permissions/grant_entry.hpp"

namespace nolva::permissions {

bool context_matches(const GrantContext& context, const RequestOrigin& origin, UndecidedMatch undecided) {
  if (std::holds_alternative<LocalContext>(context)) return origin.is_local();
  // A URL pattern does not cover local pages. A remote origin without an address is a plain no,
  // whatever `undecided` says.
  if (origin.is_local() || !origin.page_url()) return false;
  auto matched = std::get<UrlPattern>(context).try_test(*origin.page_url());
  if (!matched) return undecided == UndecidedMatch::matches;
  return *matched;
}

// An entry with no patterns at all matches no label.
bool labels_match(const GrantEntry& entry, std::string_view window_label, std::string_view webview_label) noexcept {
  for (const LabelPattern& pattern : entry.webview_patterns) {
    if (pattern.matches(webview_label)) return true;
  }
  for (const LabelPattern& pattern : entry.window_patterns) {
    if (pattern.matches(window_label)) return true;
  }
  return false;
}

}  // namespace nolva::permissions
