#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nolva::assets {

// The content type of a local answer. Unless the path ends with ".svg", a known signature at the start of the
// body decides, when it names something other than plain text; otherwise the text after the path's last "."
// does, compared case-sensitively, and anything unlisted is "text/html".
[[nodiscard]] std::string_view content_type_for(std::string_view requested_path, std::span<const std::uint8_t> body);

}  // namespace nolva::assets
