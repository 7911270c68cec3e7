#pragma once

// A fuzz input made into JSON text with large strings: the first byte says how, the rest is a small skeleton
// whose strings are grown, right after their opening quote, by repeating one element (a character, an escape,
// a surrogate pair) to around 64 KiB. The mutator then works on small texts while the readers see large ones,
// with the skeleton's own bytes (faults included) after the grown part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nolva::fuzz {

inline constexpr std::size_t kGrownString = 64 * 1024;

inline std::string large_json_strings_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::uint8_t how = data[0];
  const std::string_view skeleton(reinterpret_cast<const char*>(data + 1), size - 1);
  static constexpr std::array<std::string_view, 16> kElements = {
      "x",       "\\n",     "\\\"",           "\\\\",     "\\/",          "\\b\\f\\r\\t",
      "\\u0041", "\\u00e9", "\\uD83D\\uDE00", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\x7f",    " ",       "<U+0009>'",      "\\u2028a"};
  const std::string_view element = kElements[how & 0x0F];
  // Around the limit from below and above, well above it, or the skeleton as it is.
  const std::size_t sizes[] = {kGrownString, kGrownString - 2, kGrownString + 100, 0};
  const std::size_t grown = sizes[(how >> 4) & 3];
  const int which = how >> 6;  // every string, the first, the last, every other one
  if (grown == 0) return std::string(skeleton);

  // The opening quotes, found as a reader would: a quote outside strings opens one.
  std::size_t strings = 0;
  bool inside = false;
  for (std::size_t at = 0; at < skeleton.size(); ++at) {
    if (inside && skeleton[at] == '\\') {
      ++at;
    } else if (skeleton[at] == '"') {
      strings += inside ? 0 : 1;
      inside = !inside;
    }
  }
  std::string out;
  std::size_t ordinal = 0;
  inside = false;
  for (std::size_t at = 0; at < skeleton.size(); ++at) {
    const char c = skeleton[at];
    out += c;
    if (inside && c == '\\' && at + 1 < skeleton.size()) {
      out += skeleton[++at];
    } else if (c == '"') {
      if (!inside) {
        const bool grow = which == 0 || (which == 1 && ordinal == 0) || (which == 2 && ordinal + 1 == strings) ||
                          (which == 3 && ordinal % 2 == 0);
        if (grow) {
          for (std::size_t length = 0; length < grown; length += element.size()) out += element;
        }
        ++ordinal;
      }
      inside = !inside;
    }
  }
  return out;
}

}  // namespace nolva::fuzz
