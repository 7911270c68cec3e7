#pragma once

// The bridge's second transport: a page whose request scheme failed posts each request as one JSON text to
// window.ipc.postMessage, and the host answers by evaluating runCallback in the page.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "host/channel_data_queue.hpp"
#include "host/invoke_message.hpp"
#include "host/key_test.hpp"

namespace nolva::host {

struct FallbackRequest {
  InvokeRequest request;
  // The page said its request scheme had failed; answers then avoid channels, which would need the scheme.
  bool custom_scheme_blocked = false;
};

// A message the host cannot read; the text goes to the page's console as an error and the request stays
// pending.
struct MessageRefusal {
  std::string text;
};

using FallbackMessageOutcome = std::variant<FallbackRequest, MessageRefusal, WrongBridgeKey>;

// Reads the message. The key member is compared with this run's key as soon as the JSON text is parsed, before
// any other member is read. A message without options, or whose options lack headers, has no headers.
[[nodiscard]] FallbackMessageOutcome read_fallback_message(std::string_view message, std::string_view source_url,
                                                           const KeyTest& key_matches);

// The script that hands the answer to the page: runCallback with the error or success identifier; large JSON
// objects and arrays and raw bytes travel through a channel unless the request was the channel-data fetch or
// the page's request scheme is blocked.
[[nodiscard]] std::string fallback_answer_script(const FallbackRequest& request, InvokeResponse response,
                                                 ChannelDataQueue& queue);

}  // namespace nolva::host
