#pragma once

// Large strings in page JSON, unescaped by the host itself straight into their final buffer. The JSON library's
// reader keeps each string twice while it reads it (the unescaped value and the raw token, both grown step by
// step), so a page's 64 MiB string would cost four times its size; taken out beforehand, it costs its size once.
// A long string the reader would refuse is cut short the same way, so that a refusal costs no more than a value.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace nolva::host {

// Strings from this size on (raw, between their quotes) are taken out.
inline constexpr std::size_t kLargeJsonString = 64 * 1024;

struct LargeJsonString {
  std::size_t ordinal = 0;  // among the text's string tokens (member names included), from 0
  std::size_t begin = 0;    // offsets of its raw content in the text, after the opening quote
  std::size_t end = 0;      // the closing quote; for a refused string, the start of the part the reader refuses
  std::string value;        // unescaped
  bool refused = false;     // the reader stops inside it: only its well-formed start [begin, end) is left out
};

// The large strings the library's reader would come to, in order, as far as it would read the text: up to a NUL
// outside strings (where it stops reading) or the first string it refuses (that one listed when its well-formed
// start is large, and last).
[[nodiscard]] std::vector<LargeJsonString> take_large_json_strings(std::string_view text);

// The text as the library's reader sees it with the large strings' contents left out (each reads as "", a
// refused one from the part that is refused).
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

// The library's refusal text for the reading of TextWithoutLargeStrings, made the one it gives for the whole
// text: the column counts the left-out bytes, and a refused string's "last read" gets its left-out start back.
// `read` is how many characters the reader had read when it refused (its position).
[[nodiscard]] std::string refusal_in_whole_text(std::string_view refusal, std::size_t read, std::string_view text,
                                                const std::vector<LargeJsonString>& large);

}  // namespace nolva::host
