/*
 * Fills the page script templates in two stages. What is the same for all web views is rendered
 * once and kept; the metadata script, which carries the window and web view labels, is rendered
 * per call and placed between the kept ones. Within the first stage, four smaller scripts are
 * rendered first because the initialization script embeds their text.
 */
#include "host/bridge_scripts.hpp"

#include <nlohmann/json.hpp>

#include "host/channel.hpp"
#include "host/page_script_sources.hpp"
#include "host/script_template.hpp"

namespace nolva::host {

namespace {

Expected<std::string> render_plain(std::string_view source) { return render_script(source, ScriptValues{}); }

}  // namespace

Expected<BridgeScripts> BridgeScripts::render(const BridgeScriptSettings& settings) {
  BridgeScripts out;
  const char* scheme = settings.secure_local_scheme ? "https" : "http";

  // The key, system name and command go in as JSON values; the message function is program text
  // and goes in raw.
  ScriptValues request_values;
  request_values.json("invoke_key", settings.invoke_key)
      .json("os_name", settings.os_name)
      .json("fetch_channel_data_command", kChannelFetchCommand)
      .raw("process_ipc_message_fn", std::string(page_script::process_ipc_message));

  ScriptValues pattern_values;
  pattern_values.json("pattern", {{"pattern", "brownfield"}});
  ScriptValues ipc_values;
  ipc_values.json("isolation_origin", "");
  ScriptValues core_values;
  core_values.json("protocol_scheme", scheme);
  auto pattern = render_script(page_script::pattern, pattern_values);
  auto ipc = render_script(page_script::ipc, ipc_values);
  auto core = render_script(page_script::core, core_values);
  auto events = render_plain(page_script::event_initialization);
  // These must be checked before their text is used below, since reading a failed result is not
  // allowed. The first failure in this order is the one reported.
  for (const auto* part : {&pattern, &ipc, &core, &events}) {
    if (!*part) return Unexpected(part->error());
  }
  ScriptValues init_values;
  // Without the freeze setting the placeholder still gets a value, an empty text, because a
  // placeholder without one would make rendering fail.
  init_values.raw("freeze_prototype", settings.freeze_prototype ? "Object.freeze(Object.prototype)" : "")
      .raw("pattern_script", *pattern)
      .raw("ipc_script", *ipc)
      .raw("core_script", *core)
      .raw("event_initialization_script", *events);

  ScriptValues path_values;
  // The Windows path separator and list delimiter, whatever os_name says; the drag script below
  // does follow it.
  path_values.json("sep", "\\").json("delimiter", ";");
  ScriptValues drag_values;
  drag_values.json("os_name", settings.os_name);

  auto ipc_post = render_plain(page_script::ipc_post);
  auto bootstrap = render_plain(page_script::bootstrap);
  auto request = render_script(page_script::request, request_values);
  auto initialization = render_script(page_script::initialization, init_values);
  auto path = render_script(page_script::path, path_values);
  auto event = render_plain(page_script::event);
  auto drag = render_script(page_script::drag_region, drag_values);
  for (const auto* part : {&ipc_post, &bootstrap, &request, &initialization, &path, &event, &drag}) {
    if (!*part) return Unexpected(part->error());
  }
  // All seven results have been checked by now, so taking their values cannot fail.
  out.ipc_script_ = std::move(ipc_post).value();
  out.bootstrap_ = std::move(bootstrap).value();
  out.request_ = std::move(request).value();
  out.initialization_ = std::move(initialization).value();
  out.modules_ = {std::move(path).value(), std::move(event).value(), std::move(drag).value()};
  return out;
}

Expected<std::vector<std::string>> BridgeScripts::init_scripts(std::string_view window_label,
                                                               std::string_view webview_label) const {
  ScriptValues metadata_values;
  // For window "main" and web view "side" the value is
  // {"currentWindow":{"label":"main"},"currentWebview":{"label":"side"}}. As JSON, quotes in a
  // label are escaped and cannot break the script.
  metadata_values.json("metadata",
                       {{"currentWindow", {{"label", window_label}}}, {"currentWebview", {{"label", webview_label}}}});
  auto metadata = render_script(page_script::metadata, metadata_values);
  if (!metadata) return Unexpected(std::move(metadata).error());
  // The stored scripts are copied, so the same object can serve further web views.
  std::vector<std::string> out{bootstrap_, request_, std::move(metadata).value(), initialization_};
  out.insert(out.end(), modules_.begin(), modules_.end());
  return out;
}

}  // namespace nolva::host
