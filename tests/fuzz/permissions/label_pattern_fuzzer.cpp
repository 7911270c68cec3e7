// Label patterns from outside text: the first line is the pattern, the rest the label. Compiling and matching never
// crash, and a pattern made only of the label's text with every special character escaped matches that label.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "permissions/label_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto end = input.find('\n');
  const std::string_view pattern_text = input.substr(0, end);
  const std::string_view label = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

  if (auto pattern = nolva::permissions::LabelPattern::compile(pattern_text)) (void)pattern->matches(label);

  std::string escaped;
  for (char c : label) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') escaped += '\\';
    escaped += c;
  }
  auto literal = nolva::permissions::LabelPattern::compile(escaped);
  if (!literal || !literal->matches(label)) std::abort();
  return 0;
}
