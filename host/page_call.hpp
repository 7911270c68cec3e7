#pragma once

// Script text the host evaluates in pages to hand them values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/invoke_message.hpp"

namespace nolva::host {

// Above this length, JSON objects and arrays are handed to JSON.parse, which reads them faster than the
// script parser does.
inline constexpr std::size_t kJsonParseThreshold = 10240;
// The longest string literal we give JSON.parse; beyond it the text stays a plain expression.
inline constexpr std::size_t kJsonParseLiteralLimit = 1073741821;

// JSON text as a script expression: as it is, or, when longer than the threshold and beginning with "{" or
// "[", as JSON.parse('…') unless the escaped text would exceed `literal_limit` characters.
[[nodiscard]] std::string json_value_expression(std::string_view json_text,
                                                std::size_t literal_limit = kJsonParseLiteralLimit);

// Bytes as a JSON array of numbers: "[1,2,3]".
[[nodiscard]] std::string bytes_json_array(const Bytes& bytes);

// Bytes as an ArrayBuffer expression: "new Uint8Array([1,2,3]).buffer".
[[nodiscard]] std::string bytes_buffer_expression(const Bytes& bytes);

// window.__HOST_INTERNALS__.runCallback(<id>, <value_expression>)
[[nodiscard]] std::string run_callback_script(std::uint32_t id, std::string_view value_expression);

// console.error(<text as a JSON string>)
[[nodiscard]] std::string console_error_script(std::string_view text);

}  // namespace nolva::host
