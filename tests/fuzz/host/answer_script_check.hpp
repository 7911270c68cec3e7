#pragma once

// Whether a script the bridge hands to a page is one of its answer forms with every echoed part a well-formed
// literal: console.error(<JSON string>) or window.__HOST_INTERNALS__.runCallback(<id>, <value>), the value a JSON
// text, a byte array or JSON.parse('<single-quoted literal holding a JSON text>'). Written from the page
// scripts' side, independently of the host code that builds these texts.

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nolva::fuzz {

inline bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

inline bool is_json_text(std::string_view text) { return nlohmann::json::accept(text); }

// The content of a JavaScript single-quoted string literal, if `literal` is exactly one with no escapes but \\ and
// \' (an unescaped quote or line break would end or break it).
inline bool single_quoted_content(std::string_view literal, std::string& content) {
  if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return false;
  literal = literal.substr(1, literal.size() - 2);
  content.clear();
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\'' || c == '\n' || c == '\r') return false;
    if (c == '\\') {
      if (i + 1 == literal.size() || (literal[i + 1] != '\\' && literal[i + 1] != '\'')) return false;
      content += literal[++i];
      continue;
    }
    content += c;
  }
  return true;
}

inline bool is_answer_value(std::string_view value) {
  if (consume(value, "JSON.parse(")) {
    if (!value.ends_with(')')) return false;
    std::string content;
    return single_quoted_content(value.substr(0, value.size() - 1), content) && is_json_text(content);
  }
  return is_json_text(value);
}

inline bool is_valid_answer_script(std::string_view script) {
  if (consume(script, "console.error(")) {
    if (!script.ends_with(')')) return false;
    const std::string_view argument = script.substr(0, script.size() - 1);
    return is_json_text(argument) && nlohmann::json::parse(argument).is_string();
  }
  if (!consume(script, "window.__HOST_INTERNALS__.runCallback(") || !script.ends_with(')')) return false;
  script.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < script.size() && std::isdigit(static_cast<unsigned char>(script[digits]))) ++digits;
  if (digits == 0 || digits > 10) return false;
  script.remove_prefix(digits);
  return consume(script, ", ") && is_answer_value(script);
}

}  // namespace nolva::fuzz
