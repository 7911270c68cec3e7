#include "platform/webview2/navigation_retry.hpp"

namespace nolva::webview2 {

bool NavigationRetry::got_no_answer(int web_error_status, int http_status) noexcept {
  if (http_status != 0) return false;
  switch (web_error_status) {
    case 6:   // server unreachable
    case 7:   // timeout
    case 9:   // connection aborted
    case 10:  // connection reset
    case 11:  // disconnected
    case 12:  // cannot connect (refused)
    case 13:  // host name not resolved
      return true;
    default:
      return false;
  }
}

std::optional<std::chrono::seconds> NavigationRetry::failed(const std::string& address, int web_error_status,
                                                            int http_status) {
  if (!got_no_answer(web_error_status, http_status) || address.empty()) {
    waiting_ = false;
    return std::nullopt;
  }
  if (address != address_) schedule_.reset();
  address_ = address;
  waiting_ = true;
  return schedule_.next_delay();
}

void NavigationRetry::navigation_started(const std::string& address) {
  waiting_ = false;
  if (address != address_) {
    address_.clear();
    schedule_.reset();
  }
}

void NavigationRetry::document_committed() {
  waiting_ = false;
  address_.clear();
  schedule_.reset();
}

std::optional<std::string> NavigationRetry::take_due() {
  if (!waiting_) return std::nullopt;
  waiting_ = false;
  return address_;
}

}  // namespace nolva::webview2
