/*
 * Names a resource's type by comparing its first bytes with signature tables. Each row holds a
 * pattern and a mask of equal length; matches tests one row, and first_match walks a table and
 * returns the first hit, so order decides. The lookup functions cut the input to the resource
 * header, then try tables and container checks in a fixed order. The two combined lookups end
 * differently: identify_unknown_mime_type falls back to a text-or-binary guess,
 * match_known_signature to nullopt. The tables are static locals, built on first use and only read
 * afterwards.
 */
#include "platform/mime/sniff.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace nolva::mime {

namespace {

// One row of a signature table: the masked input must equal the pattern.
struct BytePattern {
  std::vector<std::uint8_t> pattern;
  std::vector<std::uint8_t> mask;
  std::string_view type;
  bool skip_whitespace = false;  // leading 09 0A 0C 0D 20 are skipped first
  bool tag_terminated = false;   // the next byte must be a space or '>'
};

// Setting bit 5 folds letters to lower case: 'F' (46) becomes 66, and 66 - 61 + 10 gives 15. The
// input must be a hexadecimal digit, as nothing checks it.
std::uint8_t hex_digit(char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

// "52 49 46 46" to bytes; the tables are written in hexadecimal so that they read like the published ones.
std::vector<std::uint8_t> from_hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // Steps by three to pass two digits and one separator, so the text needs exactly one space
  // between bytes.
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<std::uint8_t>(hex_digit(text[i]) << 4 | hex_digit(text[i + 1])));
  }
  return bytes;
}

// Without a mask every bit counts. A given mask needs as many bytes as the pattern, and the
// pattern must be 00 wherever the mask is 00, because matches masks only the input.
BytePattern row(std::string_view pattern_hex, std::string_view type, std::string_view mask_hex = {}) {
  BytePattern row{from_hex(pattern_hex), {}, type};
  row.mask = mask_hex.empty() ? std::vector<std::uint8_t>(row.pattern.size(), 0xFF) : from_hex(mask_hex);
  return row;
}

BytePattern text_row(std::string_view text, std::string_view type, bool skip_whitespace = false) {
  BytePattern row{{text.begin(), text.end()}, std::vector<std::uint8_t>(text.size(), 0xFF), type, skip_whitespace};
  return row;
}

// Letters compare without regard to ASCII case: their pattern byte is upper case and their mask clears bit 5.
BytePattern html_row(std::string_view tag) {
  // The tag has to be passed in upper case. Input 'h' (68) masked with DF gives 48, which is 'H';
  // characters such as '<', '!' and the space keep the full mask and match exactly.
  BytePattern row{{}, {}, "text/html", true, true};
  for (char c : tag) {
    const bool letter = (c >= 'A' && c <= 'Z');
    row.pattern.push_back(static_cast<std::uint8_t>(c));
    row.mask.push_back(letter ? 0xDF : 0xFF);
  }
  return row;
}

bool is_whitespace_byte(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

bool matches(const BytePattern& row, ByteView input) {
  // A cheap early exit that ignores skipped whitespace; the bound test inside the loop covers
  // input that runs out after the skip.
  if (input.size() < row.pattern.size()) return false;
  std::size_t s = 0;
  if (row.skip_whitespace) {
    while (s < input.size() && is_whitespace_byte(input[s])) ++s;
  }
  for (std::size_t p = 0; p < row.pattern.size(); ++p, ++s) {
    if (s >= input.size() || (input[s] & row.mask[p]) != row.pattern[p]) return false;
  }
  // s now stands just past the pattern. "<BODY>" therefore fails the "<B" row, as 'O' follows, and
  // goes on to match "<BODY"; a tag that ends the input does not match.
  if (row.tag_terminated) return s < input.size() && (input[s] == 0x20 || input[s] == 0x3E);
  return true;
}

std::optional<std::string_view> first_match(const std::vector<BytePattern>& table, ByteView input) {
  for (const auto& row : table) {
    // The view stays valid after the call because the rows' types are string literals.
    if (matches(row, input)) return row.type;
  }
  return std::nullopt;
}

ByteView resource_header(ByteView resource) { return resource.first(std::min(resource.size(), kResourceHeaderSize)); }

const std::vector<BytePattern>& html_patterns() {
  static const std::vector<BytePattern> table{
      html_row("<!DOCTYPE HTML"),
      html_row("<HTML"),
      html_row("<HEAD"),
      html_row("<SCRIPT"),
      html_row("<IFRAME"),
      html_row("<H1"),
      html_row("<DIV"),
      html_row("<FONT"),
      html_row("<TABLE"),
      html_row("<A"),
      html_row("<STYLE"),
      html_row("<TITLE"),
      html_row("<B"),
      html_row("<BODY"),
      html_row("<BR"),
      html_row("<P"),
      html_row("<!--"),
  };
  return table;
}

const BytePattern& xml_pattern() {
  static const BytePattern xml = text_row("<?xml", "text/xml", true);
  return xml;
}

const BytePattern& pdf_pattern() {
  static const BytePattern pdf = text_row("%PDF-", "application/pdf");
  return pdf;
}

const std::vector<BytePattern>& postscript_and_bom_patterns() {
  // The 00 mask bytes match anything but must be present, so a byte-order mark needs at least four
  // bytes of input to match here.
  static const std::vector<BytePattern> table{
      text_row("%!PS-Adobe-", "application/postscript"),
      row("FE FF 00 00", "text/plain", "FF FF 00 00"),  // UTF-16BE byte-order mark
      row("FF FE 00 00", "text/plain", "FF FF 00 00"),  // UTF-16LE byte-order mark
      row("EF BB BF 00", "text/plain", "FF FF FF 00"),  // UTF-8 byte-order mark
  };
  return table;
}

const std::vector<BytePattern>& image_patterns() {
  // WebP shares its first four bytes with the AVI and WAVE rows of the audio and video table. The
  // four bytes after them are masked out, and the bytes from offset 8 tell the formats apart.
  static const std::vector<BytePattern> table{
      row("00 00 01 00", "image/x-icon"),
      row("00 00 02 00", "image/x-icon"),
      row("42 4D", "image/bmp"),
      text_row("GIF87a", "image/gif"),
      text_row("GIF89a", "image/gif"),
      row("52 49 46 46 00 00 00 00 57 45 42 50 56 50", "image/webp", "FF FF FF FF 00 00 00 00 FF FF FF FF FF FF"),
      row("89 50 4E 47 0D 0A 1A 0A", "image/png"),
      row("FF D8 FF", "image/jpeg"),
  };
  return table;
}

const std::vector<BytePattern>& audio_video_patterns() {
  static const std::vector<BytePattern> table{
      row("46 4F 52 4D 00 00 00 00 41 49 46 46", "audio/aiff", "FF FF FF FF 00 00 00 00 FF FF FF FF"),
      row("49 44 33", "audio/mpeg"),
      row("4F 67 67 53 00", "application/ogg"),
      row("4D 54 68 64 00 00 00 06", "audio/midi"),
      row("52 49 46 46 00 00 00 00 41 56 49 20", "video/avi", "FF FF FF FF 00 00 00 00 FF FF FF FF"),
      row("52 49 46 46 00 00 00 00 57 41 56 45", "audio/wave", "FF FF FF FF 00 00 00 00 FF FF FF FF"),
  };
  return table;
}

// Embedded OpenType: 34 bytes of anything, then "LP".
BytePattern embedded_opentype_pattern() {
  // Zero pattern and zero mask accept any byte, so only offsets 34 and 35 are compared; the input
  // still needs all 36 bytes.
  BytePattern eot{std::vector<std::uint8_t>(36, 0x00), std::vector<std::uint8_t>(36, 0x00),
                  "application/vnd.ms-fontobject"};
  eot.pattern[34] = 0x4C;
  eot.pattern[35] = 0x50;
  eot.mask[34] = eot.mask[35] = 0xFF;
  return eot;
}

// Fonts whose signatures are fixed leading bytes.
const std::vector<BytePattern>& fixed_font_patterns() {
  static const std::vector<BytePattern> table{
      row("00 01 00 00", "font/ttf"), text_row("OTTO", "font/otf"),   text_row("ttcf", "font/collection"),
      text_row("wOFF", "font/woff"),  text_row("wOF2", "font/woff2"),
  };
  return table;
}

const std::vector<BytePattern>& archive_patterns() {
  static const std::vector<BytePattern> table{
      row("1F 8B 08", "application/x-gzip"),
      row("50 4B 03 04", "application/zip"),
      row("52 61 72 21 1A 07 00", "application/x-rar-compressed"),
  };
  return table;
}

const std::vector<BytePattern>& document_and_executable_patterns() {
  static const std::vector<BytePattern> table{
      text_row("%PDF-", "application/pdf"),
      text_row("%!PS-Adobe-", "application/postscript"),
      row("00 61 73 6D", "application/wasm"),
      row("7F 45 4C 46", "application/x-elf"),
      text_row("MZ", "application/vnd.microsoft.portable-executable"),
  };
  return table;
}

}  // namespace

bool matches_html_signature(ByteView resource) {
  return first_match(html_patterns(), resource_header(resource)).has_value();
}

std::optional<std::string_view> match_image_type(ByteView resource) {
  return first_match(image_patterns(), resource_header(resource));
}

std::optional<std::string_view> match_audio_or_video_type(ByteView resource) {
  const ByteView header = resource_header(resource);
  // Fixed patterns come first; the container checks, which have to parse lengths and headers, run
  // only when no row matches.
  if (auto type = first_match(audio_video_patterns(), header)) return type;
  if (matches_mp4_signature(header)) return "video/mp4";
  if (matches_webm_signature(header)) return "video/webm";
  if (matches_mp3_without_id3_signature(header)) return "audio/mpeg";
  return std::nullopt;
}

std::optional<std::string_view> match_font_type(ByteView resource) {
  const ByteView header = resource_header(resource);
  static const BytePattern eot = embedded_opentype_pattern();
  // Tried before the fixed patterns, so a header that fits both is reported as Embedded OpenType.
  if (matches(eot, header)) return eot.type;
  return first_match(fixed_font_patterns(), header);
}

std::optional<std::string_view> match_archive_type(ByteView resource) {
  return first_match(archive_patterns(), resource_header(resource));
}

bool contains_binary_data(ByteView resource) {
  // Tab, line feed, form feed, carriage return and 1B are allowed, and so are all bytes from 80
  // up. Empty input holds no binary data, which makes identify_unknown_mime_type answer
  // "text/plain" for it.
  return std::any_of(resource.begin(), resource.end(), [](std::uint8_t b) {
    return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
  });
}

std::string_view identify_unknown_mime_type(ByteView resource, bool sniff_scriptable) {
  const ByteView header = resource_header(resource);
  // With the flag off these types are never returned: "<html>" ends up as "text/plain".
  if (sniff_scriptable) {
    if (auto type = first_match(html_patterns(), header)) return *type;
    if (matches(xml_pattern(), header)) return xml_pattern().type;
    if (matches(pdf_pattern(), header)) return pdf_pattern().type;
  }
  // Has to precede the binary test: UTF-16LE text such as FF FE 41 00 contains a 00 byte and would
  // otherwise come out as "application/octet-stream".
  if (auto type = first_match(postscript_and_bom_patterns(), header)) return *type;
  if (auto type = match_image_type(header)) return *type;
  if (auto type = match_audio_or_video_type(header)) return *type;
  if (auto type = match_archive_type(header)) return *type;
  if (!contains_binary_data(header)) return "text/plain";
  return "application/octet-stream";
}

std::optional<std::string_view> match_known_signature(ByteView resource) {
  const ByteView header = resource_header(resource);
  if (auto type = match_image_type(header)) return type;
  if (auto type = match_audio_or_video_type(header)) return type;
  // Embedded OpenType is left out: "LP" at offset 34 is all it asks for, which ordinary HTML can have.
  if (auto type = first_match(fixed_font_patterns(), header)) return type;
  if (auto type = match_archive_type(header)) return type;
  if (auto type = first_match(document_and_executable_patterns(), header)) return type;
  // The text formats come after the binary ones, which are matched from offset 0 without skipping
  // whitespace.
  if (auto type = first_match(html_patterns(), header)) return type;
  if (matches(xml_pattern(), header)) return xml_pattern().type;
  for (const auto& bom : postscript_and_bom_patterns()) {
    // The shared table also has a PostScript row; the type test passes over it, since the document
    // table has already tried that signature.
    if (bom.type == "text/plain" && matches(bom, header)) return bom.type;
  }
  return std::nullopt;
}

}  // namespace nolva::mime
