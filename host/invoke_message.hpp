#pragma once

// The request and answer records of the page bridge, the same whichever transport carried them.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "host/json_reading.hpp"
#include "platform/shell/web_request.hpp"
#include "platform/url/url.hpp"

namespace nolva::host {

using Bytes = shell::Bytes;

// JSON that is already serialised, so large answers are not parsed and written again on their way out.
struct JsonText {
  std::string text;
  bool operator==(const JsonText&) const = default;
};

// A body travelling from host to page: JSON text or raw bytes.
using InvokeBody = std::variant<JsonText, Bytes>;

// A request body from a page: a parsed JSON value or raw bytes.
using RequestBody = std::variant<nlohmann::json, Bytes>;

struct InvokeRequest {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::Url page_url;
  RequestBody body;
  // Every header of the request except the bridge key, which goes no further than the key test.
  shell::Headers headers;
};

struct InvokeResponse {
  bool ok = false;
  InvokeBody body;

  [[nodiscard]] static InvokeResponse success(InvokeBody body) { return {true, std::move(body)}; }
  // An error whose value is a text; the page's promise is rejected with it.
  [[nodiscard]] static InvokeResponse error_text(std::string_view text) { return {false, JsonText{json_string(text)}}; }
};

}  // namespace nolva::host
