/*
 * These tests check how content types are recognised from leading bytes. One runs public
 * conformance data through `identify_unknown_mime_type`, which names a type for every payload
 * tried here. The others build small payloads for single rules and also use
 * `match_known_signature` and `match_font_type`, which return nothing when no signature fits.
 */
#include "platform/mime/sniff.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace nolva::mime;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Reads two hex digits and skips one separator, so the index moves by three: "00 01" gives the
// digits at 0 and at 3. A single digit left at the end is ignored.
std::vector<std::uint8_t> from_hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) out.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

TEST(SniffConformance, UnknownMimeTypes) {
  std::ifstream file(std::string(NOLVA_TESTDATA_DIR) + "/wpt/mimesniff/unknown-mime-types.json");
  ASSERT_TRUE(file);
  const auto cases = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(cases.is_array());
  int passed = 0;
  int failed = 0;
  for (const auto& entry : cases) {
    const auto payload = from_hex(entry.at("payload").get<std::string>());
    const auto expected = entry.at("expected_mime_type").get<std::string>();
    const auto actual = identify_unknown_mime_type(payload);
    actual == expected ? ++passed : ++failed;
    EXPECT_EQ(actual, expected) << entry.at("description").get<std::string>();
  }
  std::cout << "Sniffing conformance (unknown-mime-types.json): " << passed << " passed, " << failed << " failed\n";
  // Comparing with the size of the array means that no entry may be skipped.
  EXPECT_EQ(passed, static_cast<int>(cases.size()));
}

TEST(Sniff, HtmlTagPatternsSkipWhitespaceIgnoreCaseAndNeedATerminator) {
  const char* tags[] = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  for (std::string tag : tags) {
    std::string lower = tag;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A space or > must follow the tag. Tab, line feed, form feed, carriage return and space may
    // come before it, and letter case is ignored.
    for (const std::string& text : {tag + ">", " \t\n\f\r" + lower + " x", lower + ">"}) {
      EXPECT_TRUE(matches_html_signature(bytes(text))) << text;
      EXPECT_EQ(identify_unknown_mime_type(bytes(text)), "text/html") << text;
      EXPECT_EQ(match_known_signature(bytes(text)), "text/html") << text;
    }
    // Each variant breaks one rule: no terminator, another letter after the tag, a line feed as
    // terminator, a vertical tab in front (not skipped as whitespace), and other text in front.
    for (const std::string& text : {tag, tag + "x>", tag + "\n", "\v" + tag + ">", "x" + tag + ">"}) {
      EXPECT_FALSE(matches_html_signature(bytes(text))) << text;
    }
  }
  // With scriptable types switched off, the same markup is reported as plain text.
  EXPECT_EQ(identify_unknown_mime_type(bytes("<p>"), /*sniff_scriptable=*/false), "text/plain");
}

TEST(Sniff, OnlyTheResourceHeaderCounts) {
  // The tag starts at the first byte past the header limit, so it must not be seen.
  std::string late_html(kResourceHeaderSize, ' ');
  late_html += "<html>";
  EXPECT_FALSE(matches_html_signature(bytes(late_html)));
  std::string late_binary(kResourceHeaderSize, 'a');
  // A NUL byte within the limit would speak against plain text. Here it lies just behind it.
  late_binary += '\0';
  EXPECT_EQ(identify_unknown_mime_type(bytes(late_binary)), "text/plain");
}

TEST(Sniff, Mp3WithoutId3NeedsTwoConsecutiveLayerThreeFrames) {
  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 144 * 128000 / 44100 = 417 bytes per frame.
  std::vector<std::uint8_t> stream(417 + 4, 0x00);
  const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x00};
  std::copy(std::begin(header), std::end(header), stream.begin());
  std::copy(std::begin(header), std::end(header), stream.begin() + 417);
  EXPECT_TRUE(matches_mp3_without_id3_signature(stream));
  EXPECT_EQ(identify_unknown_mime_type(stream), "audio/mpeg");

  auto misplaced = stream;
  // Moves the second sync byte from 417 to 418, so no frame starts where the length of the first
  // one says it should.
  misplaced[417] = 0x00;
  misplaced[418] = 0xFF;
  EXPECT_FALSE(matches_mp3_without_id3_signature(misplaced));
  auto layer_two = stream;
  // 0xFB has the layer bits 01 (Layer III), 0xFD has 10 (Layer II). Both headers change, so they
  // still agree and the layer alone decides.
  layer_two[1] = layer_two[418] = 0xFD;
  EXPECT_FALSE(matches_mp3_without_id3_signature(layer_two));
  // 420 bytes leave only three of the second header's four.
  EXPECT_FALSE(matches_mp3_without_id3_signature(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 420)));
}

TEST(Sniff, FontSignatures) {
  // The letters at offsets 34 and 35 are the last two bytes, so this is the shortest input that
  // can hold them.
  std::vector<std::uint8_t> eot(36, 0x01);
  eot[34] = 'L';
  eot[35] = 'P';
  EXPECT_EQ(match_font_type(eot), "application/vnd.ms-fontobject");
  EXPECT_EQ(match_font_type(from_hex("00 01 00 00")), "font/ttf");
  EXPECT_EQ(match_font_type(bytes("OTTO")), "font/otf");
  EXPECT_EQ(match_font_type(bytes("ttcf")), "font/collection");
  EXPECT_EQ(match_font_type(bytes("wOFF")), "font/woff");
  EXPECT_EQ(match_font_type(bytes("wOF2")), "font/woff2");
  // The first three letters are not enough.
  EXPECT_EQ(match_font_type(bytes("wOF3")), std::nullopt);
  EXPECT_EQ(match_known_signature(bytes("wOF2")), "font/woff2");
}

TEST(Sniff, KnownSignaturesPutNonTextFirstAndNeverGuess) {
  std::string page = "<!doctype html>\r\n<title>";
  // The text so far has 24 characters; ten x bring it to 34, so the next two letters land on the
  // offset tested by the font check.
  page.resize(34, 'x');
  page += "LP</title>";  // "LP" at offset 34 is what embedded OpenType asks for
  EXPECT_EQ(match_font_type(bytes(page)), "application/vnd.ms-fontobject");
  // The font check alone takes this page for a font, so HTML has to be tried before fonts.
  EXPECT_EQ(match_known_signature(bytes(page)), "text/html");

  EXPECT_EQ(match_known_signature(from_hex("89 50 4E 47 0D 0A 1A 0A")), "image/png");
  EXPECT_EQ(match_known_signature(bytes("%PDF-1.7")), "application/pdf");
  // The literal is split because the E would otherwise be read as part of the hex escape.
  EXPECT_EQ(match_known_signature(bytes("\x7F"
                                        "ELF")),
            "application/x-elf");
  EXPECT_EQ(match_known_signature(bytes(" <?xml version")), "text/xml");
  // A UTF-8 byte order mark is enough to count as text.
  EXPECT_EQ(match_known_signature(from_hex("EF BB BF 61")), "text/plain");
  // Plain text and binary data without a signature give no answer, and neither does empty input.
  EXPECT_EQ(match_known_signature(bytes("body { color: red }")), std::nullopt);
  EXPECT_EQ(match_known_signature(from_hex("00 01 02 03 04")), std::nullopt);
  EXPECT_EQ(match_known_signature({}), std::nullopt);
}

}  // namespace
