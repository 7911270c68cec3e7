/*
 * Picks a content type from the body's signature first and the path's extension second, with
 * ".svg" paths going straight to the extension. A recognised body therefore outweighs a misleading
 * name.
 */
#include "assets/content_type.hpp"

#include <array>
#include <utility>

#include "platform/mime/sniff.hpp"

namespace nolva::assets {

namespace {

std::string_view type_for_extension(std::string_view extension) {
  // The entries view string literals, so a returned type stays valid after the call.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [name, type] : kTypes) {
    if (name == extension) return type;
  }
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view requested_path, std::span<const std::uint8_t> body) {
  // SVG is XML text that sniffing would misname, so its extension alone decides.
  if (!requested_path.ends_with(".svg")) {
    // A plain-text match is too vague to use: a stylesheet or script must keep the type its
    // extension gives.
    if (const auto sniffed = mime::match_known_signature(body); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  // Without a dot the whole path is looked up, so "about" ends as "text/html".
  const std::size_t dot = requested_path.rfind('.');
  return type_for_extension(dot == std::string_view::npos ? requested_path : requested_path.substr(dot + 1));
}

}  // namespace nolva::assets
