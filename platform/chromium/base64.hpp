#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/shell/web_request.hpp"

namespace nolva::chromium {

// Standard alphabet with padding, as the DevTools protocol carries binary data.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
// Appends the decoded bytes to out; false (out unchanged) for text that is not well-formed base64.
[[nodiscard]] bool base64_decode_append(std::string_view text, shell::Bytes& out);

// Decodes base64 text that arrives in pieces, so a large body never has to be held as text.
class Base64Decoder {
 public:
  // Appends what the piece completes to out; false once the text so far cannot be well-formed base64.
  bool feed(std::string_view piece, shell::Bytes& out);
  // Whether the text ended on a whole group (padding included); resets for the next text.
  [[nodiscard]] bool finish();

 private:
  std::uint32_t group_ = 0;
  int count_ = 0;       // characters of the current group
  int padding_ = 0;     // '=' in the current group
  bool ended_ = false;  // a padded group has closed the text
  bool failed_ = false;
};

}  // namespace nolva::chromium
