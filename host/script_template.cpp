/*
 * Fills page script templates with values. A caller collects entries in a ScriptValues, each
 * stored under its full placeholder text, and render_script copies the source while swapping each
 * placeholder for the entry that matches it exactly.
 */
#include "host/script_template.hpp"

#include <algorithm>

namespace nolva::host {

namespace {

constexpr std::string_view kTemplatePrefix = "__TEMPLATE_";
constexpr std::string_view kRawPrefix = "__RAW_";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string json_parse_expression(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + json_text.size() / 8 + 16);
  out += "JSON.parse('";
  for (char c : json_text) {
    // The script parser removes one level of backslashes before JSON.parse runs, so the JSON text
    // "it's\n" is written as "it\'s\\n".
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += "')";
  return out;
}

ScriptValues& ScriptValues::json(std::string_view name, const nlohmann::json& value) {
  entries_.push_back({std::string(kTemplatePrefix) + std::string(name) + "__",
                      json_parse_expression(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))});
  return *this;
}

ScriptValues& ScriptValues::raw(std::string_view name, std::string script) {
  entries_.push_back({std::string(kRawPrefix) + std::string(name) + "__", std::move(script)});
  return *this;
}

Expected<std::string> render_script(std::string_view source, const ScriptValues& values) {
  std::string out;
  out.reserve(source.size());
  std::size_t pos = 0;
  while (pos < source.size()) {
    const std::size_t next_template = source.find(kTemplatePrefix, pos);
    const std::size_t next_raw = source.find(kRawPrefix, pos);
    // npos is the largest size, so the minimum is the nearer prefix, and npos only when neither is
    // left.
    const std::size_t start = std::min(next_template, next_raw);
    if (start == std::string_view::npos) break;
    // A placeholder is the longest run of name characters from its prefix, and it must end in "__".
    std::size_t end = start;
    while (end < source.size() && is_name_char(source[end])) ++end;
    const std::string_view token = source.substr(start, end - start);
    const bool preceded_by_name = start > 0 && is_name_char(source[start - 1]);
    const std::size_t prefix_size = start == next_template ? kTemplatePrefix.size() : kRawPrefix.size();
    // The 3 stands for one name character and the closing "__": "__RAW___" has 8 characters where
    // 9 are needed, so it is copied as plain text. The same goes for a prefix in the middle of a
    // longer identifier.
    if (preceded_by_name || token.size() < prefix_size + 3 || !token.ends_with("__")) {
      out.append(source.substr(pos, end - pos));
      pos = end;
      continue;
    }
    const auto& entries = values.entries();
    // With two entries of the same name, the one added first is used.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ScriptValues::Entry& e) { return e.placeholder == token; });
    if (found == entries.end()) return fail("script placeholder " + std::string(token) + " has no value");
    out.append(source.substr(pos, start - pos));
    out += found->text;
    pos = end;
  }
  out.append(source.substr(pos));
  return out;
}

}  // namespace nolva::host
