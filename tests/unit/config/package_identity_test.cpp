/*
 * Checks that a version text becomes a complete product identity, and that a text which is not a
 * semantic version comes back as an error quoting it. Building yields either a value or an error,
 * so the tests assert which of the two they hold before they read it.
 */
#include "config/package_identity.hpp"

#include <gtest/gtest.h>

namespace nolva::config {
namespace {

TEST(PackageIdentity, CarriesNameParsedVersionAndTexts) {
  const auto identity = build_package_identity("0.1.0");
  ASSERT_TRUE(identity.has_value()) << identity.error().message;
  EXPECT_EQ(identity->name, "Nolva");
  EXPECT_EQ(identity->version.major, 0u);
  EXPECT_EQ(identity->version.minor, 1u);
  EXPECT_EQ(identity->version.patch, 0u);
  EXPECT_TRUE(identity->version.pre_release.empty());
  EXPECT_TRUE(identity->version.build.empty());
  EXPECT_EQ(identity->publisher, "Quillmere AI");
  EXPECT_EQ(identity->source_package, "nolva-desktop");
  // One line: the name, a space, U+2014, a space, the tagline.
  EXPECT_TRUE(identity->description.starts_with("Nolva \xE2\x80\x94 ")) << identity->description;
  // The prefix check alone would pass with an empty tagline; a size above that of the prefix shows
  // that some text follows it.
  EXPECT_GT(identity->description.size(), std::string_view("Nolva \xE2\x80\x94 ").size());
  EXPECT_EQ(identity->description.find_first_of("\r\n"), std::string_view::npos);
}

TEST(PackageIdentity, TheCompiledInVersionIsTheProductVersion) {
  const auto identity = build_package_identity();
  ASSERT_TRUE(identity.has_value()) << identity.error().message;
  EXPECT_EQ(identity->version.to_string(), "0.1.0");
}

TEST(PackageIdentity, RefusesAVersionThatIsNotSemantic) {
  // Semantic versioning requires three numbers, so "0.1" must fail and not be completed to 0.1.0.
  const auto identity = build_package_identity("0.1");
  ASSERT_FALSE(identity.has_value());
  EXPECT_NE(identity.error().message.find("\"0.1\" is not a semantic version"), std::string::npos)
      << identity.error().message;
}

}  // namespace
}  // namespace nolva::config
