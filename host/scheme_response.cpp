/*
 * Builds each answer of the request scheme on with_cors, which supplies the status and the two
 * CORS headers; the public functions then add their own headers and body.
 */
#include "host/scheme_response.hpp"

namespace nolva::host {

namespace {

shell::WebResponse with_cors(int status) {
  shell::WebResponse out;
  out.status = status;
  out.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "Host-Response"}};
  return out;
}

}  // namespace

shell::WebResponse preflight_answer() {
  auto out = with_cors(200);
  out.headers.push_back({"Access-Control-Allow-Headers", "*"});
  return out;
}

shell::WebResponse text_answer(int status, std::string_view text) {
  auto out = with_cors(status);
  out.headers.push_back({"Content-Type", "text/plain"});
  out.body.assign(text.begin(), text.end());
  return out;
}

// A failed command differs from a successful one only in Host-Response, not in the status. The
// response is taken by value so that raw bytes can be moved into the answer, while JSON text is
// copied.
shell::WebResponse invoke_answer(InvokeResponse response) {
  auto out = with_cors(200);
  out.headers.push_back({"Host-Response", response.ok ? "ok" : "error"});
  if (auto* json = std::get_if<JsonText>(&response.body)) {
    out.headers.push_back({"Content-Type", "application/json"});
    out.body.assign(json->text.begin(), json->text.end());
  } else {
    out.headers.push_back({"Content-Type", "application/octet-stream"});
    out.body = std::move(std::get<Bytes>(response.body));
  }
  return out;
}

}  // namespace nolva::host
