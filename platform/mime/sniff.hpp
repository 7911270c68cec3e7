#pragma once

// Content sniffing by leading bytes (WHATWG MIME Sniffing): the standard's algorithm for a resource whose type is
// unknown, its pattern tables one by one, and a signature-only table for callers that fall back to other rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nolva::mime {

using ByteView = std::span<const std::uint8_t>;

// Only this many leading bytes (the resource header) are ever examined.
inline constexpr std::size_t kResourceHeaderSize = 1445;

// The computed type of a resource with an unknown MIME type. With sniff_scriptable the HTML, XML and PDF
// signatures count too. Falls back to "text/plain" when the header holds no binary data bytes, else to
// "application/octet-stream".
[[nodiscard]] std::string_view identify_unknown_mime_type(ByteView resource, bool sniff_scriptable = true);

// The signature tables, each in the standard's order; nullopt when nothing matches.
[[nodiscard]] std::optional<std::string_view> match_image_type(ByteView resource);
[[nodiscard]] std::optional<std::string_view> match_audio_or_video_type(ByteView resource);
[[nodiscard]] std::optional<std::string_view> match_font_type(ByteView resource);
[[nodiscard]] std::optional<std::string_view> match_archive_type(ByteView resource);
// The 17 HTML tag patterns after optional leading whitespace, each followed by a space or ">".
[[nodiscard]] bool matches_html_signature(ByteView resource);

// The container algorithms used by match_audio_or_video_type.
[[nodiscard]] bool matches_mp4_signature(ByteView resource);
[[nodiscard]] bool matches_webm_signature(ByteView resource);
[[nodiscard]] bool matches_mp3_without_id3_signature(ByteView resource);

// Bytes that never occur in text: 00-08, 0B, 0E-1A, 1C-1F.
[[nodiscard]] bool contains_binary_data(ByteView resource);

// Signatures only, no binary-or-text guess: first the non-text formats (images, audio and video, fonts, archives,
// documents, executables), then the text ones (HTML, XML, byte-order marks, which give "text/plain").
[[nodiscard]] std::optional<std::string_view> match_known_signature(ByteView resource);

}  // namespace nolva::mime
