#pragma once

// Media types as browsers read them (WHATWG MIME Sniffing: parsing and serialising a MIME type).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::mime {

struct MimeParameter {
  std::string name;   // lower case
  std::string value;  // as given, quotes and escapes removed
  bool operator==(const MimeParameter&) const = default;
};

class MimeType {
 public:
  // Lower case: "text".
  [[nodiscard]] const std::string& type() const noexcept { return type_; }
  // Lower case: "html".
  [[nodiscard]] const std::string& subtype() const noexcept { return subtype_; }
  // In the order they first appeared; a repeated name keeps its first value.
  [[nodiscard]] const std::vector<MimeParameter>& parameters() const noexcept { return parameters_; }
  // Value of the parameter with this lower-case name.
  [[nodiscard]] std::optional<std::string_view> parameter(std::string_view name) const noexcept;
  // "type/subtype" without parameters.
  [[nodiscard]] std::string essence() const;
  // Canonical text: essence, then ";name=value" for each parameter, quoting values that are not tokens.
  [[nodiscard]] std::string serialize() const;

 private:
  friend Expected<MimeType> parse_mime_type(std::string_view input);

  std::string type_;
  std::string subtype_;
  std::vector<MimeParameter> parameters_;
};

// Parses UTF-8 text such as a Content-Type header value. Fails when the type or the subtype is missing or not an
// HTTP token; parameters that are malformed are dropped, as browsers do. Never throws.
Expected<MimeType> parse_mime_type(std::string_view input);

}  // namespace nolva::mime
