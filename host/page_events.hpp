#pragma once

// Events the host emits to pages: window and web-view events from the shell, and anything else the host
// announces. Pages keep their listeners in window.__internal_unstable_listeners_object_id__.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::host {

// Letters, digits, "-", "/", ":" and "_"; at least one of them.
[[nodiscard]] bool is_valid_event_name(std::string_view name) noexcept;

// The script that hands the event to the page's listeners for that name. The payload must be JSON text.
Expected<std::string> event_emit_script(std::string_view name, std::string_view json_payload);

// The script that records a listener after a granted listen request: under the event name and listener id, the
// target (JSON text) and the page callback that receives the events.
Expected<std::string> listener_registration_script(std::string_view name, std::uint32_t listener_id,
                                                   std::string_view json_target, std::uint32_t handler_id);

// Delivers events to every web view attached to it that still exists.
class EventHub {
 public:
  void attach(shell::WebViewRef webview);
  // Fails, delivering nothing, for an invalid name or a payload that is not JSON.
  Expected<void> emit(std::string_view name, std::string_view json_payload);

 private:
  std::mutex mutex_;
  std::vector<shell::WebViewRef> webviews_;
};

}  // namespace nolva::host
