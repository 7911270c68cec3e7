/*
 * Composes the expressions and calls that carry host values into a page; it only builds strings,
 * and evaluating them is left to the caller.
 */
#include "host/page_call.hpp"

#include "host/script_template.hpp"

namespace nolva::host {

std::string json_value_expression(std::string_view json_text, std::size_t literal_limit) {
  const bool structured = json_text.starts_with('{') || json_text.starts_with('[');
  if (!structured || json_text.size() <= kJsonParseThreshold) return std::string(json_text);
  // Each backslash or single quote needs one escaping character inside the quoted literal: 11000
  // characters with three single quotes count as 11003.
  std::size_t escaped_size = json_text.size();
  for (char c : json_text) {
    if (c == '\\' || c == '\'') ++escaped_size;
  }
  if (escaped_size > literal_limit) return std::string(json_text);
  return json_parse_expression(json_text);
}

std::string bytes_json_array(const Bytes& bytes) {
  std::string out;
  // A byte takes at most three digits and a comma, so this reserve covers the whole array with its
  // brackets.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

std::string bytes_buffer_expression(const Bytes& bytes) {
  return "new Uint8Array(" + bytes_json_array(bytes) + ").buffer";
}

std::string run_callback_script(std::uint32_t id, std::string_view value_expression) {
  std::string out = "window.__HOST_INTERNALS__.runCallback(";
  out += std::to_string(id);
  out += ", ";
  out += value_expression;
  out += ')';
  return out;
}

std::string console_error_script(std::string_view text) {
  // Without the replace handler, dump would throw on text that is not valid UTF-8.
  return "console.error(" + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace nolva::host
