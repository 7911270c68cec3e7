/*
 * Turns one posted JSON text into a request, and a response into the script that settles it in the
 * page. Reading stops at the first fault, and the key is tested before the command, identifiers,
 * options and payload, so a wrong key gives WrongBridgeKey whatever those members hold. The answer
 * side then chooses between plain script text and a channel, from the command and the blocked flag
 * saved while reading.
 */
#include "host/fallback_message.hpp"

#include <limits>

#include "host/channel.hpp"
#include "host/json_reading.hpp"
#include "host/page_call.hpp"

namespace nolva::host {

namespace {

using nlohmann::json;

constexpr std::string_view kKeyMember = "__HOST_INVOKE_KEY__";

MessageRefusal invalid(std::string_view what) { return MessageRefusal{"invalid bridge message: " + std::string(what)}; }

// Accepts only a non-negative JSON integer: -1, 1.0 and "7" give nothing. The value is read as 64
// bits so the range test sees it whole; 4294967295 passes, while 4294967296 is rejected instead of
// being cut to 0.
std::optional<std::uint32_t> callback_id(const json& message, const char* name) {
  const auto found = message.find(name);
  if (found == message.end() || !found->is_number_unsigned()) return std::nullopt;
  const auto value = found->get<std::uint64_t>();
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

FallbackMessageOutcome read_fallback_message(std::string_view message, std::string_view source_url,
                                             const KeyTest& key_matches) {
  auto parsed = parse_json(message);
  if (!parsed) return MessageRefusal{parsed.error().message};
  json& record = *parsed;
  if (!record.is_object()) return invalid("expected a JSON object");
  const auto key = record.find(kKeyMember);
  if (key == record.end() || !key->is_string()) return invalid("missing field __HOST_INVOKE_KEY__");
  if (!key_matches(key->get_ref<const std::string&>())) return WrongBridgeKey{};

  FallbackRequest out;
  const auto cmd = record.find("cmd");
  if (cmd == record.end() || !cmd->is_string()) return invalid("missing field cmd");
  out.request.command = cmd->get<std::string>();
  const auto callback = callback_id(record, "callback");
  if (!callback) return invalid("callback must be an unsigned 32-bit number");
  out.request.callback = *callback;
  const auto error = callback_id(record, "error");
  if (!error) return invalid("error must be an unsigned 32-bit number");
  out.request.error = *error;

  // A null options or headers member counts as absent, but a null customProtocolIpcBlocked is
  // refused because it is not a boolean.
  if (const auto options = record.find("options"); options != record.end() && !options->is_null()) {
    if (!options->is_object()) return invalid("options must be an object");
    if (const auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) return invalid("options.headers must be an object");
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return invalid("header " + name + " must be a string");
        out.request.headers.push_back({name, value.get<std::string>()});
      }
    }
    if (const auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end()) {
      if (!blocked->is_boolean()) return invalid("options.customProtocolIpcBlocked must be a boolean");
      out.custom_scheme_blocked = blocked->get<bool>();
    }
  }

  // Moved, not copied: a copy recurses once per nesting level, and a page chooses the depth.
  const auto payload = record.find("payload");
  // A missing payload becomes the empty object, while an explicit null stays null.
  out.request.body = payload == record.end() ? json::object() : std::move(*payload);

  auto page_url = url::parse(source_url);
  if (!page_url) return invalid("the address of the page is not a valid URL");
  out.request.page_url = std::move(page_url).value();
  return out;
}

std::string fallback_answer_script(const FallbackRequest& request, InvokeResponse response, ChannelDataQueue& queue) {
  // The fetch command is what empties a channel's stored body, so sending its own answer through a
  // channel could make the page fetch again and again.
  const bool channel_allowed = request.request.command != kChannelFetchCommand && !request.custom_scheme_blocked;
  if (!response.ok) {
    // Errors go out as script text whatever their size; a channel is considered for successes
    // only.
    const auto* json_body = std::get_if<JsonText>(&response.body);
    return run_callback_script(request.request.error, json_body ? json_value_expression(json_body->text)
                                                                : bytes_json_array(std::get<Bytes>(response.body)));
  }
  if (const auto* json_body = std::get_if<JsonText>(&response.body)) {
    // Judged by the first character alone, so a long JSON string or number, or text that begins
    // with white space, goes out directly.
    const bool structured = json_body->text.starts_with('{') || json_body->text.starts_with('[');
    if (structured && channel_allowed) {
      // The move empties what json_body points to, so json_body must not be read after this call.
      return channel_delivery_script(request.request.callback, std::move(response.body), queue);
    }
    return run_callback_script(request.request.callback, json_value_expression(json_body->text));
  }
  if (channel_allowed) return channel_delivery_script(request.request.callback, std::move(response.body), queue);
  return run_callback_script(request.request.callback, bytes_json_array(std::get<Bytes>(response.body)));
}

}  // namespace nolva::host
