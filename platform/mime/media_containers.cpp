// The three audio and video formats that need more than a fixed pattern: MP4 (ISO base media file), WebM (EBML)
// and MP3 without an ID3 tag.

#include <algorithm>
#include <array>

#include "platform/mime/sniff.hpp"

namespace nolva::mime {

namespace {

ByteView resource_header(ByteView resource) { return resource.first(std::min(resource.size(), kResourceHeaderSize)); }

bool bytes_equal(ByteView input, std::size_t offset, std::string_view expected) {
  if (offset > input.size() || input.size() - offset < expected.size()) return false;
  return std::equal(expected.begin(), expected.end(), input.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char e, std::uint8_t b) { return static_cast<std::uint8_t>(e) == b; });
}

// Size of the EBML variable-length integer at `offset`: one more than its first byte's leading zero bits, at most 8.
std::size_t ebml_vint_size(ByteView input, std::size_t offset) {
  const std::uint8_t first = input[offset];
  std::size_t size = 1;
  std::uint8_t mask = 0x80;
  while (size < 8 && size < input.size() - offset && (first & mask) == 0) {
    mask = static_cast<std::uint8_t>(mask >> 1);
    ++size;
  }
  return size;
}

// `expected` after any number of 00 bytes from `offset`.
bool matches_padded(ByteView input, std::size_t offset, std::string_view expected) {
  while (offset < input.size() && input[offset] == 0x00) ++offset;
  return bytes_equal(input, offset, expected);
}

// One MPEG audio Layer III frame header at `offset`, and the length of its frame.
struct Mp3Frame {
  std::size_t length = 0;
};

std::optional<Mp3Frame> parse_mp3_frame(ByteView input, std::size_t offset) {
  if (input.size() < 4 || offset > input.size() - 4) return std::nullopt;
  const std::uint8_t b1 = input[offset + 1];
  const std::uint8_t b2 = input[offset + 2];
  if (input[offset] != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
  const int version = (b1 & 0x18) >> 3;  // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
  const int layer = (b1 & 0x06) >> 1;    // 1: Layer III
  const int bitrate_index = (b2 & 0xF0) >> 4;
  const int sample_rate_index = (b2 & 0x0C) >> 2;
  const int padding = (b2 & 0x02) >> 1;
  if (version == 1 || layer != 1 || bitrate_index == 15 || sample_rate_index == 3) return std::nullopt;

  // The standard's own steps here contradict the MPEG frame layout (they swap the bit-rate tables and the frame
  // scale between versions); these are the layout's values, so that consecutive real frames are found.
  static constexpr std::array<int, 15> kMpeg1Rates{0,      32000,  40000,  48000,  56000,  64000,  80000, 96000,
                                                   112000, 128000, 160000, 192000, 224000, 256000, 320000};
  static constexpr std::array<int, 15> kMpeg2Rates{0,     8000,  16000, 24000,  32000,  40000,  48000, 56000,
                                                   64000, 80000, 96000, 112000, 128000, 144000, 160000};
  static constexpr std::array<int, 3> kMpeg1SampleRates{44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const long bitrate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[static_cast<std::size_t>(bitrate_index)];
  long sample_rate = kMpeg1SampleRates[static_cast<std::size_t>(sample_rate_index)];
  if (version == 2) sample_rate /= 2;
  if (version == 0) sample_rate /= 4;
  const long scale = mpeg1 ? 144 : 72;
  return Mp3Frame{static_cast<std::size_t>(scale * bitrate / sample_rate + padding)};
}

}  // namespace

bool matches_mp4_signature(ByteView resource) {
  const ByteView input = resource_header(resource);
  if (input.size() < 12) return false;
  const std::size_t box_size = static_cast<std::size_t>(input[0]) << 24 | static_cast<std::size_t>(input[1]) << 16 |
                               static_cast<std::size_t>(input[2]) << 8 | input[3];
  if (input.size() < box_size || box_size % 4 != 0) return false;
  if (!bytes_equal(input, 4, "ftyp")) return false;
  if (bytes_equal(input, 8, "mp4")) return true;
  // Compatible brands follow the major brand and the minor version.
  for (std::size_t read = 16; read < box_size; read += 4) {
    if (bytes_equal(input, read, "mp4")) return true;
  }
  return false;
}

bool matches_webm_signature(ByteView resource) {
  const ByteView input = resource_header(resource);
  if (!bytes_equal(input, 0, "\x1A\x45\xDF\xA3")) return false;
  // Look for the DocType element (42 82) among the first elements of the EBML header.
  for (std::size_t iter = 4; iter + 1 < input.size() && iter < 38; ++iter) {
    if (input[iter] != 0x42 || input[iter + 1] != 0x82) continue;
    std::size_t at = iter + 2;
    if (at >= input.size()) return false;
    at += ebml_vint_size(input, at);
    if (at >= input.size()) return false;
    if (matches_padded(input, at, "webm")) return true;
  }
  return false;
}

bool matches_mp3_without_id3_signature(ByteView resource) {
  const ByteView input = resource_header(resource);
  const auto first = parse_mp3_frame(input, 0);
  if (!first || first->length < 4 || first->length > input.size()) return false;
  // A second frame header right after the first one makes a stray FF Ex pair unlikely to pass.
  return parse_mp3_frame(input, first->length).has_value();
}

}  // namespace nolva::mime
