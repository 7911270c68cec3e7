#pragma once

// Large strings in page JSON, unescaped by the host itself straight into their final buffer. The JSON library's
// reader keeps each string twice while it reads it (the unescaped value and the raw token, both grown step by
// step), so a page's 64 MiB string would cost four times its size; taken out beforehand, it costs its size once.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolva::host {

// Strings from this size on (raw, between their quotes) are taken out.
inline constexpr std::size_t kLargeJsonString = 64 * 1024;

struct LargeJsonString {
  std::size_t ordinal = 0;  // among the text's string tokens (member names included), from 0
  std::size_t begin = 0;    // offsets of its raw content in the text, between the quotes
  std::size_t end = 0;
  std::string value;  // unescaped
};

// The text's large strings in order; none when it has no large string or when any of them is not a valid JSON
// string (the library then reads the text itself and reports the fault as usual).
[[nodiscard]] std::vector<LargeJsonString> take_large_json_strings(std::string_view text);

// The text as the library's reader sees it with the large strings' contents left out (each reads as "").
class TextWithoutLargeStrings {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TextWithoutLargeStrings() = default;
  TextWithoutLargeStrings(std::string_view text, std::size_t at, const std::vector<LargeJsonString>* skipped);

  reference operator*() const { return text_[at_]; }
  TextWithoutLargeStrings& operator++();
  TextWithoutLargeStrings operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TextWithoutLargeStrings& other) const { return at_ == other.at_; }

 private:
  void skip();

  std::string_view text_;
  std::size_t at_ = 0;
  const std::vector<LargeJsonString>* skipped_ = nullptr;
  std::size_t next_ = 0;  // the next large string to skip
};

}  // namespace nolva::host
