// MIME type parsing on arbitrary text: never crashes, and what it serialises parses back to the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/mime/mime_type.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = nolva::mime::parse_mime_type(input);
  if (!parsed) return 0;
  const std::string text = parsed->serialize();
  const auto again = nolva::mime::parse_mime_type(text);
  if (!again || again->serialize() != text || again->essence() != parsed->essence()) std::abort();
  return 0;
}
