#pragma once

// JSON from pages, read without exceptions crossing this interface.

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/base/expected.hpp"
#include "platform/shell/web_request.hpp"

namespace nolva::host {

// Parses JSON text; a failure carries the parser's message with the position ("parse error at line 1,
// column 2: ...").
Expected<nlohmann::json> parse_json(std::string_view text);

// A request body: an empty body is the empty object.
Expected<nlohmann::json> read_json_body(const shell::Bytes& body);

// Text as a JSON string literal; bytes that are not UTF-8 become replacement characters.
[[nodiscard]] std::string json_string(std::string_view text);

// The value as JSON text; strings that are not valid UTF-8 get replacement characters rather than failing.
[[nodiscard]] std::string to_json_text(const nlohmann::json& value);

}  // namespace nolva::host
