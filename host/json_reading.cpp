/*
 * Parses page text into JSON values and writes values and plain text back out as JSON. Parsing
 * first takes the large strings out, runs the library's event reader over what is left, and lets
 * the builder put them back in place. Failures come back as text in the Expected result.
 */
#include "host/json_reading.hpp"

#include "host/json_document_builder.hpp"

namespace nolva::host {

Expected<nlohmann::json> parse_json(std::string_view text) {
  auto large = take_large_json_strings(text);
  nlohmann::json document;
  JsonDocumentBuilder builder(document, &large);
  // The end iterator gets no skip list, so it stays at text.size(); the two are compared by offset
  // alone.
  const bool read = large.empty()
                        ? nlohmann::json::sax_parse(text, &builder)
                        : nlohmann::json::sax_parse(TextWithoutLargeStrings(text, 0, &large),
                                                    TextWithoutLargeStrings(text, text.size(), nullptr), &builder);
  if (read) return document;
  // Drop the library's "[json.exception.parse_error.101] " tag; the rest names the position and the fault.
  std::string_view message = builder.error();
  if (message.starts_with('[')) {
    if (const auto close = message.find("] "); close != std::string_view::npos) message.remove_prefix(close + 2);
  }
  if (large.empty()) return fail(std::string(message));
  // The reader counted its column in the shortened text, so the message is adjusted to the page's
  // own text.
  return fail(refusal_in_whole_text(message, builder.error_position(), text, large));
}

Expected<nlohmann::json> read_json_body(const shell::Bytes& body) {
  if (body.empty()) return nlohmann::json::object();
  return parse_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::string json_string(std::string_view text) {
  // Refusal texts are plain ASCII almost always; write those directly and leave the rest to the library.
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // What was built so far is dropped and the library writes the whole text, replacing malformed
    // UTF-8.
    if (byte >= 0x80) return to_json_text(nlohmann::json(text));
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace nolva::host
