#pragma once

// Loading again a main-frame address that got no answer at all (the service unreachable, the network down),
// until a document commits or the user goes elsewhere. The runtime documents no retry of its own error page, so
// the host keeps one schedule; any navigation to the same address that starts meanwhile (the user's reload, or
// one the runtime would make by itself) takes the place of the waiting try instead of adding one.

#include <chrono>
#include <optional>
#include <string>

#include "platform/shell/retry_schedule.hpp"

namespace nolva::webview2 {

class NavigationRetry {
 public:
  // Whether a failed navigation's web error status (the runtime's COREWEBVIEW2_WEB_ERROR_STATUS) means no answer
  // came at all: unreachable, timed out, aborted, reset, disconnected, refused, name not resolved. Certificate
  // problems, cancelled navigations and answers from the server are not retried.
  [[nodiscard]] static bool got_no_answer(int web_error_status, int http_status) noexcept;

  // A main-frame navigation to `address` failed. The wait before trying it again, or nothing when it is not
  // retried.
  std::optional<std::chrono::seconds> failed(const std::string& address, int web_error_status, int http_status);
  // A main-frame navigation starts. To the waiting address it is the try (whoever made it): the waiting one is
  // dropped and the schedule kept. Elsewhere: the user went on, and retrying ends.
  void navigation_started(const std::string& address);
  // A document that is not the runtime's error page committed: the next failure starts from the first delay.
  void document_committed();
  // The wait is over, or the network came back: the address to load now, when a try is waiting.
  [[nodiscard]] std::optional<std::string> take_due();
  [[nodiscard]] bool waiting() const noexcept { return waiting_; }

 private:
  shell::RetrySchedule schedule_;
  std::string address_;
  bool waiting_ = false;
};

}  // namespace nolva::webview2
