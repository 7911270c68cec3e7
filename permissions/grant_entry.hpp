#pragma once

// One entry of a grant table: the origins it covers and the window and web-view labels it covers.

#include <variant>
#include <vector>

#include "permissions/label_pattern.hpp"
#include "permissions/request_origin.hpp"
#include "permissions/url_pattern.hpp"

namespace nolva::permissions {

// The application's own local pages.
struct LocalContext {};

// Either the local pages, or remote pages whose address a URL pattern matches.
using GrantContext = std::variant<LocalContext, UrlPattern>;

struct GrantEntry {
  GrantContext context;
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
};

// How a context treats an origin it cannot decide about (a URL the pattern engine gave up on).
enum class UndecidedMatch { matches, does_not_match };

// A local context matches a local origin only; a URL pattern matches a remote origin whose address it matches.
bool context_matches(const GrantContext& context, const RequestOrigin& origin, UndecidedMatch undecided);

// True when any web-view pattern matches the web-view label or any window pattern matches the window label.
bool labels_match(const GrantEntry& entry, std::string_view window_label, std::string_view webview_label) noexcept;

}  // namespace nolva::permissions
