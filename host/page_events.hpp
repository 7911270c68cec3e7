#pragma once

// Events the host emits to pages: window and web-view events from the shell, and anything else the host
// announces. The host keeps the only record of which listeners exist: a page's own listener object names the
// callbacks, but an event reaches only listener ids the host registered for that web view's current document.

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"

namespace nolva::host {

// Letters, digits, "-", "/", ":" and "_"; at least one of them.
[[nodiscard]] bool is_valid_event_name(std::string_view name) noexcept;

// The script that hands the event to the page's dispatch function with the given listener ids. The payload must
// be JSON text.
Expected<std::string> event_emit_script(std::string_view name, std::string_view json_payload,
                                        std::span<const std::uint32_t> listener_ids);

// The script that records a listener after a granted listen request: under the event name and listener id, the
// target (JSON text) and the page callback that receives the events.
Expected<std::string> listener_registration_script(std::string_view name, std::uint32_t listener_id,
                                                   std::string_view json_target, std::uint32_t handler_id);

// Delivers events to the registered listeners of every web view attached to it that still exists.
class EventHub {
 public:
  void attach(shell::WebViewRef webview);

  // Records a granted listener for the web view's current document and writes it into the page.
  Expected<void> register_listener(const shell::WebView& webview, std::string_view name, std::uint32_t listener_id,
                                   std::string_view json_target, std::uint32_t handler_id);
  // The web view's document is being replaced; its listeners go with it.
  void forget_listeners(const shell::WebView& webview);

  // Fails, delivering nothing, for an invalid name or a payload that is not JSON. Web views without a listener
  // for the name get nothing, not even a script.
  Expected<void> emit(std::string_view name, std::string_view json_payload);

 private:
  struct Attached {
    shell::WebViewRef webview;
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> listeners;  // by event name
  };
  Attached* find(const shell::WebView& webview);

  std::mutex mutex_;
  std::vector<Attached> attached_;
};

}  // namespace nolva::host
