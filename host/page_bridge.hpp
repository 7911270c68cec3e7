#pragma once

// The host side of the page bridge: reads requests from both transports, drops those without this run's key,
// asks the permission check, and answers.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/channel_data_queue.hpp"
#include "host/invoke_message.hpp"
#include "host/key_test.hpp"
#include "host/page_events.hpp"
#include "permissions/command_authority.hpp"
#include "platform/shell/window_shell.hpp"
#include "platform/url/url.hpp"

namespace nolva::host {

// The permission check: command string, window label, web-view label, page URL. Its outcome is the authority's
// own: refused and not-found answers carry their text; the channel-data fetch is exempt.
using CommandCheck = std::function<permissions::CheckOutcome(std::string_view command, std::string_view window_label,
                                                             std::string_view webview_label, const url::Url& page_url)>;

// Receives the one line reported for each request dropped for a wrong key.
using ReportLine = std::function<void(std::string_view line)>;

// The line reported for a dropped request; it names neither key.
inline constexpr std::string_view kWrongKeyLine = "nolva: dropped a bridge request that carried a wrong bridge key";

class PageBridge {
 public:
  // `report` defaults to one line on the standard error stream.
  PageBridge(KeyTest key_matches, CommandCheck check, ReportLine report = {});

  // The screen of the `ipc` scheme, before a request's body is read, and its only key test: false (and the one
  // reported line) for a POST with a wrong key, which the shell then leaves unanswered.
  [[nodiscard]] bool admits_scheme_request(const shell::WebRequest& head);
  // The handler of the `ipc` scheme, for requests the screen admitted: answers through `respond`.
  void handle_scheme_request(const shell::WebViewRef& webview, shell::WebRequest request, shell::Responder respond);
  // The web message handler: answers by evaluating script in the page.
  void handle_message(const shell::WebViewRef& webview, std::string_view source_url, std::string_view message);

  // Decides one request that passed the key test: permission check, then the channel-data fetch or, as the bridge
  // runs no commands, the permission check's not-found answer for a command that nothing handles.
  [[nodiscard]] InvokeResponse answer(const InvokeRequest& request, const shell::WebView& webview);

  [[nodiscard]] const std::shared_ptr<ChannelDataQueue>& channel_data() const noexcept { return channel_data_; }
  [[nodiscard]] EventHub& events() noexcept { return events_; }

 private:
  // The one place that reports a request dropped for its key.
  void report_wrong_key() const;

  KeyTest key_matches_;
  CommandCheck check_;
  ReportLine report_;
  std::shared_ptr<ChannelDataQueue> channel_data_ = std::make_shared<ChannelDataQueue>();
  EventHub events_;
};

}  // namespace nolva::host
