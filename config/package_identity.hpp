#pragma once

// How the package names itself: the name and version that the application module answers, and the texts of
// the package's metadata.

#include <string>
#include <string_view>

#include "config/build_options.hpp"
#include "platform/base/expected.hpp"
#include "platform/semver/semver.hpp"

namespace nolva::config {

inline constexpr std::string_view kProductName = "Nolva";

struct PackageIdentity {
  std::string name;
  semver::Version version;
  std::string_view publisher;
  std::string_view description;  // one line: the name, " — ", the tagline
  std::string_view source_package;
};

// Parses the version text; a text that is not a semantic version is an error (fatal at start-up).
Expected<PackageIdentity> build_package_identity(std::string_view version_text = kBuildOptions.version_text);

}  // namespace nolva::config
