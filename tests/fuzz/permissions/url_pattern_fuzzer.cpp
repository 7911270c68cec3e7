// URL patterns from outside text: the first line is the pattern, the second an address (the third, if any, a base
// for a relative pattern). Building either gives a pattern or an error, never a crash or an exception, and a
// pattern's yes/no test must agree with its full match.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "permissions/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto next_line = [&input] {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return line;
  };
  const std::string_view pattern_text = next_line();
  const std::string_view address_text = next_line();
  const std::string_view base_text = next_line();

  auto pattern = base_text.empty() ? nolva::permissions::UrlPattern::parse(pattern_text)
                                   : nolva::permissions::UrlPattern::parse(pattern_text, base_text);
  if (!pattern) return 0;
  auto address = nolva::url::parse(address_text);
  if (!address) return 0;
  const auto tested = pattern->try_test(*address);
  const auto matched = pattern->exec(*address);
  if (tested && matched && *tested != matched->has_value()) std::abort();
  return 0;
}
