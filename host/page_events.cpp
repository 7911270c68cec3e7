#include "host/page_events.hpp"

#include <algorithm>

#include "host/json_reading.hpp"

namespace nolva::host {

namespace {

Expected<std::string> checked_payload(std::string_view json_payload) {
  auto value = parse_json(json_payload);
  if (!value) return fail("event payload is not JSON: " + value.error().message);
  // Written again by us, so the text placed into the script is exactly one JSON value.
  return to_json_text(*value);
}

}  // namespace

bool is_valid_event_name(std::string_view name) noexcept {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Expected<std::string> event_emit_script(std::string_view name, std::string_view json_payload) {
  if (!is_valid_event_name(name)) return fail("invalid event name: " + std::string(name));
  auto payload = checked_payload(json_payload);
  if (!payload) return Unexpected(std::move(payload).error());
  const std::string quoted_name = "'" + std::string(name) + "'";
  return "(function () {\n"
         "  const dispatch = window.__internal_unstable_listeners_function_id__\n"
         "  const listeners = window.__internal_unstable_listeners_object_id__\n"
         "  const byId = listeners && listeners[" +
         quoted_name +
         "]\n"
         "  if (typeof dispatch !== 'function' || !byId) return\n"
         "  dispatch({ event: " +
         quoted_name + ", payload: " + *payload +
         " }, Object.keys(byId).map(Number))\n"
         "})()";
}

Expected<std::string> listener_registration_script(std::string_view name, std::uint32_t listener_id,
                                                   std::string_view json_target, std::uint32_t handler_id) {
  if (!is_valid_event_name(name)) return fail("invalid event name: " + std::string(name));
  auto target = checked_payload(json_target);
  if (!target) return Unexpected(std::move(target).error());
  // Objects without a prototype, so an event named "__proto__" is just another name.
  return "(function () {\n"
         "  if (!('__internal_unstable_listeners_object_id__' in window)) {\n"
         "    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: "
         "Object.create(null) })\n"
         "  }\n"
         "  const listeners = window.__internal_unstable_listeners_object_id__\n"
         "  const byId = listeners['" +
         std::string(name) + "'] || (listeners['" + std::string(name) +
         "'] = Object.create(null))\n"
         "  byId[" +
         std::to_string(listener_id) + "] = { target: " + *target + ", handlerId: " + std::to_string(handler_id) +
         " }\n"
         "})()";
}

void EventHub::attach(shell::WebViewRef webview) {
  std::lock_guard lock(mutex_);
  std::erase_if(webviews_, [](const shell::WebViewRef& known) { return known.expired(); });
  webviews_.push_back(std::move(webview));
}

Expected<void> EventHub::emit(std::string_view name, std::string_view json_payload) {
  auto script = event_emit_script(name, json_payload);
  if (!script) return Unexpected(std::move(script).error());
  std::lock_guard lock(mutex_);
  for (const auto& ref : webviews_) {
    if (auto webview = ref.lock()) webview->evaluate_script(*script);
  }
  return {};
}

}  // namespace nolva::host
