#pragma once

// Page scripts are templates with named placeholders. A __TEMPLATE_<name>__ placeholder receives a value as
// JSON inside JSON.parse('…'); a __RAW_<name>__ placeholder receives script text as it is.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::host {

// JSON.parse('<json_text>') with every backslash and single quote escaped, so the text survives as a script
// string literal and JSON.parse sees it unchanged.
[[nodiscard]] std::string json_parse_expression(std::string_view json_text);

class ScriptValues {
 public:
  // `name` is the part between the prefix and the closing "__": json("os_name", "windows") fills
  // __TEMPLATE_os_name__.
  ScriptValues& json(std::string_view name, const nlohmann::json& value);
  ScriptValues& raw(std::string_view name, std::string script);

  struct Entry {
    std::string placeholder;
    std::string text;
  };
  [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Replaces every placeholder in one pass (inserted text is not searched again). Fails when the source has a
// placeholder without a value, naming it; values the source does not use are ignored.
Expected<std::string> render_script(std::string_view source, const ScriptValues& values);

}  // namespace nolva::host
