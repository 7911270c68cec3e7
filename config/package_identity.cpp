/*
 * Joins texts fixed in the program with a version parsed at run time, so the version text is the
 * one input that can make the record fail.
 */
#include "config/package_identity.hpp"

namespace nolva::config {
namespace {
constexpr std::string_view kPublisher = "Quillmere AI";
constexpr std::string_view kDescription = "Nolva \u2014 your Quillmere agents, at home on the desktop";
constexpr std::string_view kSourcePackage = "nolva-desktop";
}  // namespace

Expected<PackageIdentity> build_package_identity(std::string_view version_text) {
  auto version = semver::parse(version_text);
  if (!version) {
    return fail("package version \"" + std::string(version_text) +
                "\" is not a semantic version: " + version.error().message);
  }
  // The three views point at string literals, which live as long as the program, so the record may
  // outlive this call.
  return PackageIdentity{
      .name = std::string(kProductName),
      .version = std::move(*version),
      .publisher = kPublisher,
      .description = kDescription,
      .source_package = kSourcePackage,
  };
}

}  // namespace nolva::config
