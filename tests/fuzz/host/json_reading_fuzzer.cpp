// parse_json against the JSON library's own reader, on texts with strings of 64 KiB and more: the same value, or
// the same refusal text (position included), whatever the strings hold and whatever follows them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "host/json_reading.hpp"
#include "tests/fuzz/large_json_strings_input.hpp"

namespace {

[[noreturn]] void differ(const std::string& text, const std::string& ours, const std::string& library) {
  std::fprintf(stderr, "parse_json differs from the library on a text of %zu bytes\nours:    %.300s\nlibrary: %.300s\n",
               text.size(), ours.c_str(), library.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = nolva::fuzz::large_json_strings_input(data, size);
  nlohmann::json expected;
  std::string refusal;
  try {
    expected = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {  // a parse error, or a number out of range
    refusal = error.what();
    refusal.erase(0, refusal.find("] ") + 2);  // the library's "[json.exception.parse_error.101] " tag
  }
  const auto read = nolva::host::parse_json(text);
  if (!refusal.empty()) {
    if (read) differ(text, "value " + read->dump(), refusal);
    if (read.error().message != refusal) differ(text, read.error().message, refusal);
  } else {
    if (!read) differ(text, read.error().message, "value");
    if (*read != expected) differ(text, read->dump(), expected.dump());
  }
  return 0;
}
