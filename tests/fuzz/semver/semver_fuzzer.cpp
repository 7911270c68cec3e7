// Arbitrary bytes as a version text, split at the first newline into two candidates: parsing never throws or
// crashes, an accepted version prints to a text that parses back to it, and precedence is a total order on the
// accepted ones (reflexive, antisymmetric, blind to build metadata).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/semver/semver.hpp"

namespace {

void require(bool condition, const char* what, std::string_view input) {
  if (condition) return;
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void check_accepted(const nolva::semver::Version& version, std::string_view input) {
  const std::string text = version.to_string();
  const auto again = nolva::semver::parse(text);
  require(again.has_value(), "printed version does not parse", input);
  require(*again == version, "printed version parses to another version", input);
  require(nolva::semver::compare_precedence(version, version) == std::strong_ordering::equal,
          "precedence is not reflexive", input);
  auto without_build = version;
  without_build.build.clear();
  require(nolva::semver::compare_precedence(version, without_build) == std::strong_ordering::equal,
          "build metadata changes precedence", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view first = input.substr(0, newline);
  const std::string_view second = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  const auto a = nolva::semver::parse(first);
  const auto b = nolva::semver::parse(second);
  if (a) check_accepted(*a, first);
  if (b) check_accepted(*b, second);
  if (a && b) {
    const auto ab = nolva::semver::compare_precedence(*a, *b);
    const auto ba = nolva::semver::compare_precedence(*b, *a);
    require(ab == 0 ? ba == 0 : (ab < 0) == (ba > 0), "precedence is not antisymmetric", input);
  }
  return 0;
}
