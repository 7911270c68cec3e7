/*
 * Sends values from the host to a page callback by running scripts in the web view. Small bodies
 * are written straight into the script. Larger ones wait in the shared queue under an id, and the
 * script makes the page call back for them, which fetch_channel_data answers. On an ordered
 * channel each message carries an index, because a fetched body can arrive after a smaller one
 * sent later.
 */
#include "host/channel.hpp"

#include <nlohmann/json.hpp>

#include "host/header_value.hpp"
#include "host/page_call.hpp"

namespace nolva::host {

namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The value as the page callback receives it: the body itself, or { message: body, index } on an ordered
// channel.
std::string delivered_value(std::string_view body_expression, std::optional<std::uint32_t> index) {
  if (!index) return std::string(body_expression);
  return "{ message: " + std::string(body_expression) + ", index: " + std::to_string(*index) + " }";
}

}  // namespace

// "__CHANNEL__:7" gives 7; a wrong prefix and a bad number have separate errors.
Expected<std::uint32_t> parse_channel_reference(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return fail("invalid channel string");
  const auto id = parse_u32(text.substr(kChannelPrefix.size()));
  if (!id) return fail("invalid channel ID");
  return *id;
}

InvokeResponse fetch_channel_data(const shell::Headers& headers, ChannelDataQueue& queue) {
  const auto header = shell::find_header(headers, kChannelIdHeader);
  if (!header) return InvokeResponse::error_text("missing channel id header");
  const auto id = parse_u32(*header);
  // An unreadable id gets the same answer as an id with no waiting body.
  if (!id) return InvokeResponse::error_text("data not found");
  auto body = queue.take(*id);
  if (!body) return InvokeResponse::error_text("data not found");
  return InvokeResponse::success(std::move(*body));
}

std::string channel_delivery_script(std::uint32_t callback, InvokeBody body, ChannelDataQueue& queue,
                                    std::optional<std::uint32_t> index) {
  // The limits are exclusive: a body of exactly the limit's size goes through the queue.
  if (const auto* json = std::get_if<JsonText>(&body); json && json->text.size() < kDirectJsonLimit) {
    return run_callback_script(callback, delivered_value(json_value_expression(json->text), index));
  }
  if (const auto* bytes = std::get_if<Bytes>(&body); bytes && bytes->size() < kDirectBytesLimit) {
    return run_callback_script(callback, delivered_value(bytes_buffer_expression(*bytes), index));
  }
  // Stored before the script exists, so the page cannot ask for the body too early. The id travels
  // in a header, and the call's own argument is null.
  const std::uint32_t data_id = queue.store(std::move(body));
  const std::string fetch = "window.__HOST_INTERNALS__.invoke(" + nlohmann::json(kChannelFetchCommand).dump() +
                            ", null, { headers: { " + nlohmann::json(kChannelIdHeader).dump() + ": '" +
                            std::to_string(data_id) + "' } })";
  // The index is fixed in the script now, not when the fetch completes, so it still tells the
  // sending order.
  return fetch + ".then((response) => " + run_callback_script(callback, delivered_value("response", index)) +
         ").catch((failure) => console.error('channel data fetch failed:', failure))";
}

std::string channel_end_script(std::uint32_t callback, std::uint32_t index) {
  return run_callback_script(callback, "{ end: true, index: " + std::to_string(index) + " }");
}

Channel::Channel(shell::WebViewRef webview, std::uint32_t callback, std::shared_ptr<ChannelDataQueue> queue,
                 bool ordered)
    : webview_(std::move(webview)), callback_(callback), queue_(std::move(queue)), ordered_(ordered) {}

bool Channel::send(InvokeBody body) {
  auto webview = webview_.lock();
  // Leaving before an index is taken means a failed send makes no gap in the numbering.
  if (!webview) return false;
  // Held across both numbering and running the script, so that concurrent senders hand over their
  // scripts in index order.
  std::lock_guard lock(mutex_);
  std::optional<std::uint32_t> index;
  if (ordered_) index = next_index_++;
  webview->evaluate_script(channel_delivery_script(callback_, std::move(body), *queue_, index));
  return true;
}

bool Channel::end() {
  // An unordered channel has no end message, so this succeeds even when the web view is gone.
  if (!ordered_) return true;
  auto webview = webview_.lock();
  if (!webview) return false;
  std::lock_guard lock(mutex_);
  // The index is not advanced: after messages 0, 1 and 2 the end carries 3, which is also the
  // number of messages sent, so the page can tell whether some are still on their way.
  webview->evaluate_script(channel_end_script(callback_, next_index_));
  return true;
}

}  // namespace nolva::host
