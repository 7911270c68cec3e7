// Sniffing on arbitrary bytes: every table and algorithm runs to an answer without reading out of bounds.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/mime/sniff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto unknown = nolva::mime::identify_unknown_mime_type(bytes);
  const auto scriptless = nolva::mime::identify_unknown_mime_type(bytes, false);
  if (unknown.empty() || scriptless.empty()) std::abort();
  // No non-text signature may claim content that begins like HTML.
  if (nolva::mime::matches_html_signature(bytes) && nolva::mime::match_known_signature(bytes) != "text/html") {
    std::abort();
  }
  (void)nolva::mime::match_font_type(bytes);
  return 0;
}
