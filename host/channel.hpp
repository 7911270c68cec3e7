#pragma once

// Channels carry a sequence of bodies from the host to one page callback. Small bodies are handed over as
// script text; larger ones wait in the channel data queue and the page fetches them as a request body.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/channel_data_queue.hpp"
#include "host/invoke_message.hpp"
#include "permissions/command_string.hpp"
#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::host {

using permissions::kChannelFetchCommand;
inline constexpr std::string_view kChannelIdHeader = "Host-Channel-Id";
// Bodies below these sizes go to the page directly, as script text.
inline constexpr std::size_t kDirectJsonLimit = 8192;
inline constexpr std::size_t kDirectBytesLimit = 1024;

// "__CHANNEL__:<callback id>" as pages name their channels.
Expected<std::uint32_t> parse_channel_reference(std::string_view text);

// The channel-data fetch command: answers the body stored under the id in Host-Channel-Id, once.
[[nodiscard]] InvokeResponse fetch_channel_data(const shell::Headers& headers, ChannelDataQueue& queue);

// The script that hands one body to the page callback `callback`: directly when small, else by storing it in
// the queue and having the page fetch it. With an index the value is wrapped as { message, index }.
[[nodiscard]] std::string channel_delivery_script(std::uint32_t callback, InvokeBody body, ChannelDataQueue& queue,
                                                  std::optional<std::uint32_t> index = std::nullopt);

// The last message of an ordered channel: { end: true, index }.
[[nodiscard]] std::string channel_end_script(std::uint32_t callback, std::uint32_t index);

// One channel into one page. Sending from any thread is fine; the evaluations run in sending order.
class Channel {
 public:
  Channel(shell::WebViewRef webview, std::uint32_t callback, std::shared_ptr<ChannelDataQueue> queue,
          bool ordered = false);
  // False when the web view is gone.
  bool send(InvokeBody body);
  // Ends an ordered channel; nothing for an unordered one.
  bool end();

 private:
  shell::WebViewRef webview_;
  std::uint32_t callback_;
  std::shared_ptr<ChannelDataQueue> queue_;
  bool ordered_;
  std::mutex mutex_;
  std::uint32_t next_index_ = 0;
};

}  // namespace nolva::host
