#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/expected.hpp"
#include "platform/chromium/devtools_message_reader.hpp"
#include "platform/chromium/event_loop.hpp"

namespace nolva::chromium {

// The DevTools protocol over the pipe: NUL-separated JSON messages, commands answered by id, events tagged with
// the session they belong to. Lives on the loop thread; nothing here ever waits for a reply.
class DevToolsConnection {
 public:
  using Reply = std::function<void(Expected<Json> result)>;
  // The extracts are the event's large strings (see DevToolsMessageReader), the sink's to take.
  using EventSink = std::function<void(const std::string& method, const Json& params, const std::string& session,
                                       MessageExtracts& extracts)>;

  DevToolsConnection(PollEventLoop& loop, int to_browser, int from_browser, EventSink on_event,
                     std::function<void()> on_closed);
  ~DevToolsConnection();
  DevToolsConnection(const DevToolsConnection&) = delete;
  DevToolsConnection& operator=(const DevToolsConnection&) = delete;

  // Queues a command; the reply (or the protocol's error) reaches on_reply on the loop thread.
  void send(std::string_view method, Json params = Json::object(), std::string_view session = {}, Reply on_reply = {});
  [[nodiscard]] bool closed() const noexcept { return closed_; }

  // Teardown after the loop has ended: writes what is queued plus one last command, then reads and discards
  // until Chromium closes its end or the time is up.
  void finish(std::string_view last_method, std::chrono::milliseconds timeout);

 private:
  void on_readable();
  void on_writable(short revents);
  void flush();
  bool dispatch(Json message, MessageExtracts extracts);
  void close();

  PollEventLoop& loop_;
  int to_browser_;
  int from_browser_;
  EventSink on_event_;
  std::function<void()> on_closed_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, Reply> pending_;
  std::string outgoing_;
  std::size_t outgoing_offset_ = 0;
  DevToolsMessageReader reader_;
  bool closed_ = false;
};

}  // namespace nolva::chromium
