#include "host/scheme_request.hpp"

#include <optional>

#include "host/header_value.hpp"
#include "host/json_reading.hpp"
#include "platform/base/ascii_case.hpp"
#include "platform/base/utf8.hpp"
#include "platform/mime/mime_type.hpp"
#include "platform/url/percent_encoding.hpp"

namespace nolva::host {

namespace {

constexpr std::string_view kKeyHeader = "Host-Invoke-Key";
constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

// Essence of the request's media type.
Expected<std::string> content_type_of(const shell::Headers& headers) {
  const auto value = shell::find_header(headers, "Content-Type");
  // A missing or unreadable Content-Type counts as raw bytes; only a readable value that does not
  // parse is an error. The essence leaves out parameters, so "application/json; charset=utf-8"
  // still compares equal to kJson.
  if (!value || !is_visible_ascii(*value)) return std::string(kOctetStream);
  auto parsed = mime::parse_mime_type(*value);
  if (!parsed) return fail("unknown content type");
  return parsed->essence();
}

// A header that must be present and visible ASCII; `what` names it in the texts.
Expected<std::string_view> required_header(const shell::Headers& headers, std::string_view name,
                                           std::string_view what) {
  const auto value = shell::find_header(headers, name);
  if (!value) return fail("missing " + std::string(name) + " header");
  if (!is_visible_ascii(*value)) return fail(std::string(what) + " header value must be a string");
  return *value;
}

Expected<std::uint32_t> callback_header(const shell::Headers& headers, std::string_view name, std::string_view what) {
  auto text = required_header(headers, name, what);
  if (!text) return Unexpected(std::move(text).error());
  const auto id = parse_u32(*text);
  if (!id) return fail(std::string(what) + " header value must be a numeric string");
  return *id;
}

}  // namespace

std::string command_from_address(std::string_view address) {
  std::string_view path;
  if (const auto scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
    const auto rest = address.substr(scheme_end + 3);
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) path = rest.substr(slash);
  } else {
    path = address;
  }
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.empty()) path.remove_prefix(1);
  const std::string bytes = url::percent_decode(path);
  std::string command;
  command.reserve(bytes.size());
  utf8::decode(bytes, [&](char32_t code_point) { utf8::append(command, code_point); });
  return command;
}

// A missing or unreadable key gives false here; read_scheme_request refuses such a request with a
// text of its own.
bool carries_wrong_key(const shell::Headers& headers, const KeyTest& key_matches) {
  const auto key = shell::find_header(headers, kKeyHeader);
  return key && is_visible_ascii(*key) && !key_matches(*key);
}

SchemeRequestOutcome read_scheme_request(shell::WebRequest request) {
  const auto key = shell::find_header(request.headers, kKeyHeader);
  const bool key_readable = key && is_visible_ascii(*key);

  InvokeRequest out;
  out.command = command_from_address(request.url);

  auto content_type = content_type_of(request.headers);
  if (!content_type) return SchemeRefusal{content_type.error().message};

  if (!key_readable)
    return SchemeRefusal{required_header(request.headers, kKeyHeader, "Host invoke key").error().message};

  auto origin = required_header(request.headers, "Origin", "Origin");
  if (!origin) return SchemeRefusal{origin.error().message};
  auto page_url = url::parse(*origin);
  if (!page_url) return SchemeRefusal{"Origin header is not a valid URL"};
  out.page_url = std::move(page_url).value();

  auto callback = callback_header(request.headers, "Host-Callback", "Host callback");
  if (!callback) return SchemeRefusal{callback.error().message};
  out.callback = *callback;
  auto error = callback_header(request.headers, "Host-Error", "Host error");
  if (!error) return SchemeRefusal{error.error().message};
  out.error = *error;

  if (*content_type == kOctetStream) {
    out.body = std::move(request.body);
  } else if (*content_type == kJson) {
    auto value = read_json_body(request.body);
    shell::Bytes().swap(request.body);
    if (!value) return SchemeRefusal{value.error().message};
    out.body = std::move(value).value();
  } else {
    return SchemeRefusal{"content type " + *content_type + " is not implemented"};
  }

  out.headers.reserve(request.headers.size());
  for (auto& header : request.headers) {
    if (!equal_ignoring_ascii_case(header.name, kKeyHeader)) out.headers.push_back(std::move(header));
  }
  return out;
}

}  // namespace nolva::host
