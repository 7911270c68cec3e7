// The browsing profile lives in the data folder: kept between runs, gone with the folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "tests/browser/harness/browser_harness.hpp"

namespace nolva::browser_test {
namespace {

// Runs one browser on the given folder, optionally stores a cookie and a localStorage entry, and
// returns the pair the page then reads back. A failed start or script comes back as the error, so
// callers assert before they dereference.
Expected<Json> cookies_in_a_run(const std::filesystem::path& folder, bool set_cookie) {
  BrowserHarness harness;
  HarnessOptions options;
  options.site = serve_page("<!doctype html><title>profile</title>");
  options.user_data_dir = folder;
  if (auto started = harness.start(std::move(options)); !started) return Unexpected(started.error());
  if (set_cookie) {
    // Max-Age makes the cookie persistent; a session cookie would not have to outlive the browser.
    // The closing 1 gives the script a plain value to return.
    auto set = harness.evaluate(
        "document.cookie = 'session=kept; Max-Age=86400; Secure; SameSite=Lax'; localStorage.setItem('k', 'v'); 1");
    if (!set) return set;
  }
  auto seen = harness.evaluate("[document.cookie, localStorage.getItem('k')]");
  // Stopped before returning, so the next run does not open the folder while this browser still
  // uses it.
  harness.stop();
  return seen;
}

TEST(Profile, PersistsInTheDataFolderAndGoesWithIt) {
  const auto folder = std::filesystem::temp_directory_path() / ("nolva-profile-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);

  const auto first = cookies_in_a_run(folder, true);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, Json::array({"session=kept", "v"}));

  // Nothing is set this time, so both values can only come from the folder.
  const auto second = cookies_in_a_run(folder, false);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*second, Json::array({"session=kept", "v"}));

  std::filesystem::remove_all(folder);
  const auto third = cookies_in_a_run(folder, false);
  ASSERT_TRUE(third) << third.error().message;
  // With no cookies document.cookie is an empty string, while getItem gives null for a missing
  // key.
  EXPECT_EQ(*third, Json::array({"", nullptr}));
  std::filesystem::remove_all(folder);
}

// Chromium given a file for its folder would keep the profile in a default folder of its own: no browser starts.
TEST(Profile, IsNeverKeptOutsideTheDataFolder) {
  const auto file = std::filesystem::temp_directory_path() / ("nolva-profile-file-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // browser starts.
  std::ofstream(file) << "not a folder";
  const auto home = std::filesystem::temp_directory_path() / ("nolva-profile-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const char* old_home = std::getenv("HOME");
  // Copied because the setenv below may invalidate the text getenv points to; old_home is only
  // tested for null afterwards.
  const std::string kept_home = old_home ? old_home : "";
  ::setenv("HOME", home.c_str(), 1);  // where Chromium's own default would be

  BrowserHarness harness;
  HarnessOptions options;
  options.site = serve_page("<!doctype html><title>profile</title>");
  options.user_data_dir = file;
  const auto started = harness.start(std::move(options));
  harness.stop();
  // Put back before ASSERT_FALSE, which leaves the test at once when it fails.
  if (old_home) ::setenv("HOME", kept_home.c_str(), 1);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "failed to create webview: the data folder " + file.string() + " is not a folder");
  EXPECT_FALSE(std::filesystem::exists(home / ".config" / "chromium"));
  std::filesystem::remove(file);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace nolva::browser_test
