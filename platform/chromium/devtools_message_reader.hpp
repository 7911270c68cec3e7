#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chromium/base64.hpp"
#include "platform/shell/web_request.hpp"

namespace nolva::chromium {

// Object members keep the order Chromium sent them in: request headers reach handlers in that order.
using Json = nlohmann::ordered_json;

// The strings a page can make huge, taken out of their message while it arrives; the message's JSON holds an
// empty string in their place. Each is what the message's own member holds, as the JSON reader reads it (the last
// of a repeated member, names written with escapes included).
struct MessageExtracts {
  // params.request.postDataEntries[*].bytes of a paused request, unescaped, decoded and joined; empty when no
  // entry carries bytes (a streamed body) or any entry is not base64 (no body rather than half of one).
  shell::Bytes request_body;
  // params.payload of a binding call, unescaped.
  std::string binding_payload;
};

// A JSON string's content as it arrives, read under the JSON reader's rules (escapes, surrogate pairs, UTF-8
// without overlong forms or encoded surrogates, no raw control characters).
class JsonStringDecoder {
 public:
  enum class Step : std::uint8_t { more, ended, refused };

  // Reads from `at` on and hands the unescaped content to `emit` (a std::string_view at a time); returns where it
  // stopped: after the closing quote (ended), at the first byte the reader refuses (refused, a NUL included), or
  // at the piece's end (more). Defined with the reader, its only user.
  template <typename Emit>
  std::size_t read(std::string_view piece, std::size_t at, Step& step, const Emit& emit);

  void reset() { *this = JsonStringDecoder(); }

 private:
  template <typename Emit>
  bool escaped_unit_done(const Emit& emit);

  bool escaped_ = false;
  int hex_digits_ = -1;  // within a \u escape: digits read so far
  std::uint32_t hex_ = 0;
  std::uint32_t high_surrogate_ = 0;
  int utf8_left_ = 0;  // continuation bytes still due, and the range the next one must be in
  unsigned char utf8_low_ = 0x80;
  unsigned char utf8_high_ = 0xBF;
};

// Splits the pipe's bytes into messages (JSON texts ended by NUL) without ever holding a whole large one: a
// request body is decoded from base64 as it arrives, the body's duplicate as text (params.request.postData) is
// only checked, and a binding's payload is unescaped straight into its own buffer. Only the rest of a message is
// kept and parsed, so a 64 MiB body costs its bytes once. A message that is not well-formed JSON, in its kept
// part or in any string taken out, is dropped: the sink sees exactly the messages the JSON reader accepts.
class DevToolsMessageReader {
 public:
  // Takes a message and its extracts; returns false to stop reading the rest of the piece.
  using Sink = std::function<bool(Json message, MessageExtracts extracts)>;

  // False when the sink asked to stop.
  bool feed(std::string_view piece, const Sink& sink);

 private:
  // kept: copied into the kept text; ignored: only its end looked for (the message is dropped already).
  enum class Role : std::uint8_t { none, key, kept, ignored, skipped, body, payload };
  struct Container {
    bool object = false;
    bool expects_key = false;
    std::string key;  // the member being read, unescaped, up to kKeyLimit + 1 bytes
  };

  [[nodiscard]] bool is_member(std::size_t level, std::string_view name) const;
  [[nodiscard]] bool in_post_data_entry() const;
  [[nodiscard]] Role role_of_value() const;
  void start_string();
  std::size_t read_string(std::string_view piece, std::size_t at);
  std::size_t read_kept(std::string_view piece, std::size_t at);
  void end_string();
  void member_named();
  void drop_body();
  bool finish_message(const Sink& sink);
  void reset();

  static constexpr std::size_t kKeyLimit = 32;

  std::string kept_;
  std::vector<Container> open_;
  MessageExtracts extracts_;
  Role string_ = Role::none;  // the string being read, if any
  bool escaped_ = false;      // in a kept or ignored string
  JsonStringDecoder decoder_;
  Base64Decoder base64_;
  std::size_t entry_start_ = 0;  // the body's size when the current entry began
  bool entry_failed_ = false;    // the current entry's bytes are not base64
  bool body_failed_ = false;     // an earlier entry's bytes are not
  bool broken_ = false;
};

}  // namespace nolva::chromium
