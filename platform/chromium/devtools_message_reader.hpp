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
// empty string in their place.
struct MessageExtracts {
  // params.request.postDataEntries[*].bytes of a paused request, decoded and joined; empty when no entry
  // carries bytes (a streamed body) or any entry is not base64 (no body rather than half of one).
  shell::Bytes request_body;
  // params.payload of a binding call, unescaped.
  std::string binding_payload;
};

// Splits the pipe's bytes into messages (JSON texts ended by NUL) without ever holding a whole large one: a
// request body is decoded from base64 as it arrives, the body's duplicate as text (params.request.postData) is
// skipped, and a binding's payload is unescaped straight into its own buffer. Only the rest of a message is
// kept and parsed, so a 64 MiB body costs its bytes once. A message that is not well-formed JSON is dropped.
class DevToolsMessageReader {
 public:
  // Takes a message and its extracts; returns false to stop reading the rest of the piece.
  using Sink = std::function<bool(Json message, MessageExtracts extracts)>;

  // False when the sink asked to stop.
  bool feed(std::string_view piece, const Sink& sink);

 private:
  enum class Role : std::uint8_t { none, key, kept, skipped, body, payload };
  struct Container {
    bool object = false;
    bool expects_key = false;
    std::string key;  // the member being read, up to kKeyLimit bytes
  };

  [[nodiscard]] Role role_of_value() const;
  void start_string();
  std::size_t read_string(std::string_view piece, std::size_t at);
  std::size_t read_payload(std::string_view piece, std::size_t at);
  void end_string();
  bool finish_message(const Sink& sink);
  void reset();

  static constexpr std::size_t kKeyLimit = 32;

  std::string kept_;
  std::vector<Container> open_;
  MessageExtracts extracts_;
  Role string_ = Role::none;  // the string being read, if any
  bool escaped_ = false;
  int hex_digits_ = -1;  // within a payload's \u escape: digits read so far
  std::uint32_t hex_ = 0;
  std::uint32_t high_surrogate_ = 0;
  Base64Decoder decoder_;
  bool body_failed_ = false;
  bool broken_ = false;
};

}  // namespace nolva::chromium
