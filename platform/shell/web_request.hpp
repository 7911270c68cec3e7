#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolva::shell {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

// Headers keep the order in which they arrived or will be sent.
using Headers = std::vector<Header>;
using Bytes = std::vector<std::uint8_t>;

// First header of that name, compared without regard to ASCII case.
[[nodiscard]] std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// A request a web view hands to a custom scheme handler, with the web prefix already rewritten to "<scheme>://".
struct WebRequest {
  std::string method;
  std::string url;
  Headers headers;
  Bytes body;
};

struct WebResponse {
  int status = 200;
  Headers headers;
  Bytes body;
};

}  // namespace nolva::shell
