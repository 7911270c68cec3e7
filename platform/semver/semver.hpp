#pragma once

// Semantic Versioning 2.0.0: "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]", parsed strictly (no leading "v", no
// surrounding spaces, no leading zeros in numbers, nothing beyond 64-bit numbers).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers after "-" and after "+", in order; empty when the part is absent. Numeric
  // pre-release identifiers are kept as text: they may exceed 64 bits and still compare correctly.
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // The canonical text; parse(to_string()) gives back an equal version.
  [[nodiscard]] std::string to_string() const;

  // Field-wise equality, build metadata included (precedence ignores it, see compare_precedence).
  friend bool operator==(const Version&, const Version&) = default;
};

// Never throws; a failure names what is wrong ("leading zero in minor version", ...).
Expected<Version> parse(std::string_view text);

// Precedence as semver.org defines it: numbers, then pre-release identifiers (a version without pre-release
// ranks higher); build metadata is ignored.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

}  // namespace nolva::semver
