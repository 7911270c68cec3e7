/*
 * Finds a header by linear scan; the returned view points into the given list, which must outlive
 * it.
 */
#include "platform/shell/web_request.hpp"

#include "platform/base/ascii_case.hpp"

namespace nolva::shell {

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equal_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

}  // namespace nolva::shell
