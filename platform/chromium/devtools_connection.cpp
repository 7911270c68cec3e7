/*
 * Carries DevTools messages over a pair of pipe descriptors driven by the event loop. Commands are
 * appended to one outgoing buffer and written as far as the pipe takes them, with the rest sent
 * when it turns writable. Incoming bytes pass through the message reader to a dispatcher, which
 * matches replies to waiting callbacks by id and hands other messages with a method to the event
 * sink. Both descriptors must be non-blocking, since reading and writing go on until EAGAIN.
 */
#include "platform/chromium/devtools_connection.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace nolva::chromium {

namespace {
// A buffer that once held a very large message (a request body of many MiB travels as one message) gives its
// memory back once it is empty again, instead of keeping it for the rest of the run.
constexpr std::size_t kKeptBufferCapacity = 1 << 20;

void release_if_oversized(std::string& buffer) {
  // Capacity of exactly 1 MiB is kept; a larger one is given back only while the content is below
  // that mark.
  if (buffer.capacity() > kKeptBufferCapacity && buffer.size() < kKeptBufferCapacity) buffer.shrink_to_fit();
}
}  // namespace

DevToolsConnection::DevToolsConnection(PollEventLoop& loop, int to_browser, int from_browser, EventSink on_event,
                                       std::function<void()> on_closed)
    : loop_(loop),
      to_browser_(to_browser),
      from_browser_(from_browser),
      on_event_(std::move(on_event)),
      on_closed_(std::move(on_closed)) {
  loop_.watch(from_browser_, POLLIN, [this](short) { on_readable(); });
  // With no events asked for, poll still reports errors and hang-ups, so a closed pipe is noticed
  // while nothing is queued.
  loop_.watch(to_browser_, 0, [this](short revents) { on_writable(revents); });
}

DevToolsConnection::~DevToolsConnection() {
  // The watch callbacks capture this object, so they must go before it does. Replies still pending
  // are dropped uncalled.
  loop_.unwatch(from_browser_);
  loop_.unwatch(to_browser_);
}

void DevToolsConnection::send(std::string_view method, Json params, std::string_view session, Reply on_reply) {
  if (closed_) {
    // Here the callback runs inside send(), before it returns.
    if (on_reply) on_reply(fail("the browser has closed the DevTools pipe"));
    return;
  }
  const auto id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  // Invalid UTF-8 is replaced instead of making dump() throw. JSON escapes control characters, so
  // the NUL added next can only be the separator.
  outgoing_ += message.dump(-1, ' ', false, Json::error_handler_t::replace);
  outgoing_ += '\0';
  // Registered before flush(), because a failed write there closes the connection and must fail
  // this reply too.
  if (on_reply) pending_.emplace(id, std::move(on_reply));
  flush();
}

void DevToolsConnection::flush() {
  while (outgoing_offset_ < outgoing_.size()) {
    const auto written = ::write(to_browser_, outgoing_.data() + outgoing_offset_, outgoing_.size() - outgoing_offset_);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The offset keeps the progress: if 65536 of 100000 bytes went out, the next call starts
        // at byte 65536.
        loop_.set_events(to_browser_, POLLOUT);
        return;
      }
      close();
      return;
    }
    outgoing_offset_ += static_cast<std::size_t>(written);
  }
  outgoing_.clear();
  release_if_oversized(outgoing_);
  outgoing_offset_ = 0;
  // An empty pipe stays writable, so leaving POLLOUT on would wake the loop without end.
  loop_.set_events(to_browser_, 0);
}

void DevToolsConnection::on_writable(short revents) {
  if (closed_) return;
  if (revents & (POLLERR | POLLHUP)) {  // Chromium has closed its reading end
    close();
    return;
  }
  flush();
}

void DevToolsConnection::on_readable() {
  if (closed_) return;
  char buffer[65536];
  while (true) {
    const auto count = ::read(from_browser_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) break;
    if (count <= 0) {
      close();
      return;
    }
    const bool going_on = reader_.feed(
        std::string_view(buffer, static_cast<std::size_t>(count)),
        [this](Json message, MessageExtracts extracts) { return dispatch(std::move(message), std::move(extracts)); });
    if (!going_on) return;
  }
}

bool DevToolsConnection::dispatch(Json message, MessageExtracts extracts) {
  if (closed_) return false;
  if (!message.is_object()) return true;  // not ours to repair; the protocol never sends this
  if (const auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
    const auto entry = pending_.find(id->get<std::uint64_t>());
    // Commands sent without a callback have no entry, so their replies, errors included, end here.
    if (entry == pending_.end()) return true;
    // Taken out before the call, since the callback may send again and change the map under the
    // iterator.
    auto reply = std::move(entry->second);
    pending_.erase(entry);
    if (const auto error = message.find("error"); error != message.end()) {
      reply(fail(error->value("message", std::string("protocol error"))));
    } else {
      reply(message.contains("result") ? std::move(message["result"]) : Json::object());
    }
    return !closed_;
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return true;
  static const Json kEmpty = Json::object();
  const auto params = message.find("params");
  const auto session = message.find("sessionId");
  on_event_(method->get<std::string>(), params != message.end() ? *params : kEmpty,
            session != message.end() && session->is_string() ? session->get<std::string>() : std::string(), extracts);
  // The callback may have closed the connection through a failed send. It must not destroy this
  // object, as closed_ is read after it.
  return !closed_;
}

void DevToolsConnection::close() {
  if (closed_) return;
  // Set before any callback runs, so a send() from one fails at once and a nested close() does
  // nothing.
  closed_ = true;
  // A closed pipe stays readable (hang-up) and writable (error) for poll: stop watching it.
  loop_.unwatch(to_browser_);
  loop_.unwatch(from_browser_);
  // Iterating over a local map keeps the loop independent of what the callbacks do to the member.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, reply] : pending) reply(fail("the browser has closed the DevTools pipe"));
  if (on_closed_) on_closed_();
}

// Runs its own poll loop and calls no reply, event or closing callback; incoming bytes are read
// only to keep the pipe from filling up.
void DevToolsConnection::finish(std::string_view last_method, std::chrono::milliseconds timeout) {
  if (closed_) return;
  Json message = {{"id", next_id_++}, {"method", last_method}, {"params", Json::object()}};
  outgoing_ += message.dump();
  outgoing_ += '\0';
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{from_browser_, POLLIN, 0}, {to_browser_, POLLOUT, 0}};
    // The writing end is polled only while bytes remain; otherwise its readiness would end each
    // wait at once.
    const nfds_t count = outgoing_offset_ < outgoing_.size() ? 2 : 1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remaining time is cut to whole milliseconds, so 0.4 ms becomes 0. At least 1 is passed,
    // because 0 would not wait and a negative value would wait without limit.
    if (::poll(fds, count, static_cast<int>(std::max<long long>(1, left.count()))) < 0 && errno != EINTR) break;
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const auto written =
          ::write(to_browser_, outgoing_.data() + outgoing_offset_, outgoing_.size() - outgoing_offset_);
      if (written > 0) {
        outgoing_offset_ += static_cast<std::size_t>(written);
      } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const auto got = ::read(from_browser_, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;  // Chromium has let go of the pipe
    }
  }
  closed_ = true;
}

}  // namespace nolva::chromium
