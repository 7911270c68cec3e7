#include "host/json_reading.hpp"

namespace nolva::host {

Expected<nlohmann::json> parse_json(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest names the position and the fault.
    std::string_view message = e.what();
    if (message.starts_with('[')) {
      if (const auto close = message.find("] "); close != std::string_view::npos) message.remove_prefix(close + 2);
    }
    return fail(std::string(message));
  }
}

Expected<nlohmann::json> read_json_body(const shell::Bytes& body) {
  if (body.empty()) return nlohmann::json::object();
  return parse_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace nolva::host
