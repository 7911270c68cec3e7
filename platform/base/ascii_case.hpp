#pragma once

// Case folding of the letters A-Z only, for protocol words (header names, schemes, percent escapes) and file-system
// paths: comparisons that must not depend on the user's locale or treat any other letter as a capital.

#include <algorithm>
#include <string_view>

namespace nolva {

template <typename Char>
[[nodiscard]] constexpr Char ascii_lower(Char c) noexcept {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

namespace ascii_case {

template <typename Char>
[[nodiscard]] constexpr bool same(Char a, Char b) noexcept {
  return ascii_lower(a) == ascii_lower(b);
}

template <typename Char>
[[nodiscard]] constexpr bool equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same<Char>);
}

template <typename Char>
[[nodiscard]] constexpr bool starts_with(std::basic_string_view<Char> text,
                                         std::basic_string_view<Char> prefix) noexcept {
  return text.size() >= prefix.size() && equal(text.substr(0, prefix.size()), prefix);
}

template <typename Char>
[[nodiscard]] constexpr bool contains(std::basic_string_view<Char> text, std::basic_string_view<Char> part) noexcept {
  return part.empty() || std::search(text.begin(), text.end(), part.begin(), part.end(), same<Char>) != text.end();
}

}  // namespace ascii_case

// Narrow and wide overloads, so that strings, views and literals convert without naming the character type.
[[nodiscard]] constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return ascii_case::equal(a, b);
}
[[nodiscard]] constexpr bool equal_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) noexcept {
  return ascii_case::equal(a, b);
}
[[nodiscard]] constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) noexcept {
  return ascii_case::starts_with(text, prefix);
}
[[nodiscard]] constexpr bool starts_with_ignoring_ascii_case(std::wstring_view text,
                                                             std::wstring_view prefix) noexcept {
  return ascii_case::starts_with(text, prefix);
}
[[nodiscard]] constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view part) noexcept {
  return ascii_case::contains(text, part);
}
[[nodiscard]] constexpr bool contains_ignoring_ascii_case(std::wstring_view text, std::wstring_view part) noexcept {
  return ascii_case::contains(text, part);
}

}  // namespace nolva
