#include "platform/chromium/request_interception.hpp"

#include "platform/base/ascii_case.hpp"
#include "platform/chromium/base64.hpp"

namespace nolva::chromium {

shell::WebRequest web_request_head_from(const Json& request) {
  shell::WebRequest out;
  out.method = request.value("method", std::string());
  out.url = request.value("url", std::string());
  if (const auto headers = request.find("headers"); headers != request.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      if (value.is_string()) out.headers.push_back({name, value.get<std::string>()});
    }
  }
  return out;
}

namespace {
Json header_list(const shell::Headers& headers) {
  Json list = Json::array();
  for (const auto& header : headers) list.push_back({{"name", header.name}, {"value", header.value}});
  return list;
}
Json policy_header() { return {{"name", "Content-Security-Policy"}, {"value", kNoNewWindowsPolicy}}; }
}  // namespace

Json fulfil_parameters(std::string_view request_id, const shell::WebResponse& response, bool document) {
  Json headers = header_list(response.headers);
  if (document) headers.push_back(policy_header());
  return {{"requestId", request_id},
          {"responseCode", response.status},
          {"responseHeaders", std::move(headers)},
          {"body", base64_encode(response.body)}};
}

Json network_document_parameters(std::string_view request_id, int status, const Json& response_headers,
                                 const Json& body_reply) {
  Json headers = Json::array();
  if (response_headers.is_array()) {
    for (const auto& header : response_headers) {
      const auto name = header.value("name", std::string());
      if (equal_ignoring_ascii_case(name, "content-encoding") || equal_ignoring_ascii_case(name, "content-length") ||
          equal_ignoring_ascii_case(name, "transfer-encoding")) {
        continue;
      }
      headers.push_back(header);
    }
  }
  headers.push_back(policy_header());
  const auto body = body_reply.value("body", std::string());
  const bool encoded = body_reply.value("base64Encoded", false);
  return {{"requestId", request_id},
          {"responseCode", status},
          {"responseHeaders", std::move(headers)},
          {"body", encoded ? body : base64_encode(shell::Bytes(body.begin(), body.end()))}};
}

}  // namespace nolva::chromium
