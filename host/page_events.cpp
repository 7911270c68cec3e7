/*
 * Builds the scripts that record listeners and dispatch events in pages, and keeps the host's
 * table of listener ids for each attached web view. A view must be attached before a listener can
 * be registered for it; emit then reads the table to choose which views get a script and with
 * which ids. Names are checked and payloads parsed and rewritten before they enter script text.
 * One mutex guards the table, and the hub evaluates its scripts while holding it.
 */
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

// `name` is valid and `payload` is JSON text we wrote.
std::string dispatch_script(std::string_view name, std::string_view payload,
                            std::span<const std::uint32_t> listener_ids) {
  std::string ids = "[";
  for (const auto id : listener_ids) {
    // A size above 1 means an id already follows the bracket: ids 3 and 7 give "[3,7]", and no ids
    // give "[]".
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(id);
  }
  ids += ']';
  return "(function () {\n"
         "  const dispatch = window.__internal_unstable_listeners_function_id__\n"
         "  if (typeof dispatch === 'function') dispatch({ event: '" +
         std::string(name) + "', payload: " + std::string(payload) + " }, " + ids +
         ")\n"
         "})()";
}

}  // namespace

// The scripts place names between single quotes without escaping. That works because this set has
// no quote, backslash or line break; widening it would mean adding escaping there.
bool is_valid_event_name(std::string_view name) noexcept {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Expected<std::string> event_emit_script(std::string_view name, std::string_view json_payload,
                                        std::span<const std::uint32_t> listener_ids) {
  if (!is_valid_event_name(name)) return fail("invalid event name: " + std::string(name));
  auto payload = checked_payload(json_payload);
  if (!payload) return Unexpected(std::move(payload).error());
  return dispatch_script(name, *payload, listener_ids);
}

// The page's listener object is created on the first registration in a document and reused
// afterwards. Registering the same name and id again overwrites the entry with the new target and
// handler.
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
  // Entries of destroyed views are removed only here, so the other methods must cope with expired
  // ones.
  std::erase_if(attached_, [](const Attached& known) { return known.webview.expired(); });
  attached_.push_back({std::move(webview), {}});
}

// Call with the mutex held, and do not keep the pointer past the lock: attach may erase or move
// entries. An expired entry locks to null and so cannot match, even if a new view occupies the old
// one's address.
EventHub::Attached* EventHub::find(const shell::WebView& webview) {
  const auto found = std::find_if(attached_.begin(), attached_.end(), [&](const Attached& known) {
    const auto alive = known.webview.lock();
    return alive.get() == &webview;
  });
  return found == attached_.end() ? nullptr : &*found;
}

Expected<void> EventHub::register_listener(const shell::WebView& webview, std::string_view name,
                                           std::uint32_t listener_id, std::string_view json_target,
                                           std::uint32_t handler_id) {
  // Building the script first means an invalid name or target fails before the table changes.
  auto script = listener_registration_script(name, listener_id, json_target, handler_id);
  if (!script) return Unexpected(std::move(script).error());
  std::lock_guard lock(mutex_);
  auto* attached = find(webview);
  if (!attached) return fail("the web view is not attached to the bridge");
  auto& ids = attached->listeners[std::string(name)];
  // A repeated id is stored once, so dispatch is not handed it twice, yet the page's entry is
  // still rewritten below.
  if (std::find(ids.begin(), ids.end(), listener_id) == ids.end()) ids.push_back(listener_id);
  // Evaluating under the lock keeps an emit on another thread from submitting its dispatch before
  // this registration script.
  if (auto alive = attached->webview.lock()) alive->evaluate_script(std::move(*script));
  return {};
}

void EventHub::forget_listeners(const shell::WebView& webview) {
  std::lock_guard lock(mutex_);
  // Only the listeners are cleared. The view stays attached, so its next document can register
  // without another attach.
  if (auto* attached = find(webview)) attached->listeners.clear();
}

Expected<void> EventHub::emit(std::string_view name, std::string_view json_payload) {
  if (!is_valid_event_name(name)) return fail("invalid event name: " + std::string(name));
  // The payload is parsed once, before the lock, and shared by all views; bad JSON therefore fails
  // even when nobody listens.
  auto payload = checked_payload(json_payload);
  if (!payload) return Unexpected(std::move(payload).error());
  std::lock_guard lock(mutex_);
  for (const auto& attached : attached_) {
    const auto ids = attached.listeners.find(name);
    if (ids == attached.listeners.end() || ids->second.empty()) continue;
    auto webview = attached.webview.lock();
    // The view may have been destroyed since the last attach pruned the table.
    if (!webview) continue;
    webview->evaluate_script(dispatch_script(name, *payload, ids->second));
  }
  return {};
}

}  // namespace nolva::host
