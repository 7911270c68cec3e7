/*
 * Converts between DevTools JSON and the shell's request and response types, one function for each
 * direction, without sending anything or keeping state.
 */
#include "platform/chromium/request_interception.hpp"

#include "platform/chromium/base64.hpp"

namespace nolva::chromium {

shell::WebRequest web_request_head_from(const Json& request) {
  shell::WebRequest out;
  out.method = request.value("method", std::string());
  out.url = request.value("url", std::string());
  if (const auto headers = request.find("headers"); headers != request.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      // A header whose value is not a string is skipped, since get would throw on it.
      if (value.is_string()) out.headers.push_back({name, value.get<std::string>()});
    }
  }
  return out;
}

namespace {
Json header_list(const shell::Headers& headers) {
  Json list = Json::array();
  // A list of name and value pairs, unlike an object keyed by name, can carry a repeated header
  // such as two Set-Cookie lines.
  for (const auto& header : headers) list.push_back({{"name", header.name}, {"value", header.value}});
  return list;
}
}  // namespace

Json fulfil_parameters(std::string_view request_id, const shell::WebResponse& response) {
  return {{"requestId", request_id},
          {"responseCode", response.status},
          {"responseHeaders", header_list(response.headers)},
          {"body", base64_encode(response.body)}};
}

}  // namespace nolva::chromium
