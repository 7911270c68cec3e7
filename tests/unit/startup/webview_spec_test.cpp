/*
 * Checks how base_webview_spec and start_url_of translate window settings into what the shell
 * needs to create a web view. One test reads the product's own record, the next changes a copy of
 * its window and expects the spec to follow, and the last resolves local page paths to full
 * addresses. No shell or window is involved; plain records go in and come out.
 */
#include "src/webview_spec.hpp"

#include <gtest/gtest.h>

namespace nolva::startup {
namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one.
config::ApplicationSettings product_settings() {
  auto settings = config::build_application_settings();
  EXPECT_TRUE(settings.has_value());
  return std::move(*settings);
}

TEST(BaseWebViewSpec, CarriesTheMainWindowsLabelAddressIdentifierAndSwitches) {
  const auto settings = product_settings();
  const auto view_spec = base_webview_spec(settings, settings.windows.front());
  EXPECT_EQ(view_spec.label, "main");
  EXPECT_EQ(view_spec.start_url, "https://" + std::string(config::kBuildOptions.dashboard_host) + "/dashboard/agents");
  EXPECT_EQ(view_spec.app_identifier, config::kBuildOptions.app_identifier);
  EXPECT_FALSE(view_spec.secure_local_scheme);
  EXPECT_TRUE(view_spec.dark_theme);
  EXPECT_FALSE(view_spec.zoom_control);
  EXPECT_FALSE(view_spec.devtools);
  EXPECT_TRUE(view_spec.general_autofill);
  EXPECT_TRUE(view_spec.file_drop_handled_by_host);
  EXPECT_FALSE(view_spec.private_mode);
  // One check for five optional fields: if any of them holds a value, the condition is true and
  // the test fails.
  EXPECT_FALSE(view_spec.user_agent || view_spec.browser_arguments || view_spec.proxy_address ||
               view_spec.data_directory || view_spec.background_color);
  // The page host fills these in.
  EXPECT_TRUE(view_spec.ipc_script.empty());
  EXPECT_TRUE(view_spec.init_scripts.empty());
  EXPECT_TRUE(view_spec.schemes.empty());
}

TEST(BaseWebViewSpec, FollowsTheWindowsSwitches) {
  const auto settings = product_settings();
  // A copy, so settings still holds the unchanged window. A spec that read the settings' first
  // window instead of its argument would show the old values.
  auto window = settings.windows.front();
  window.label = "other";
  // The product's window gives dark_theme true; without a theme it has to be false. The switches
  // below are likewise turned to the opposite of what the test above expects.
  window.theme = std::nullopt;
  window.zoom_hotkeys_enabled = true;
  window.devtools = true;
  window.general_autofill = false;
  window.file_drop_handled_by_host = false;
  window.secure_local_scheme = true;
  window.private_browsing = true;
  window.user_agent = "Agent/1";
  window.additional_browser_arguments = "--lang=de";
  window.proxy_address = "socks5://127.0.0.1:1080";
  window.data_directory = "D:\\Data";
  window.background_color = config::Rgba{1, 2, 3, 255};
  const auto view_spec = base_webview_spec(settings, window);
  EXPECT_TRUE(view_spec.private_mode);
  EXPECT_EQ(view_spec.user_agent, "Agent/1");
  EXPECT_EQ(view_spec.browser_arguments, "--lang=de");
  EXPECT_EQ(view_spec.proxy_address, "socks5://127.0.0.1:1080");
  EXPECT_EQ(view_spec.data_directory, "D:\\Data");
  // Has to hold before the colour is read through the optional in the next line.
  ASSERT_TRUE(view_spec.background_color);
  // Blue is the third value of Rgba{1, 2, 3, 255}.
  EXPECT_EQ(view_spec.background_color->blue, 3);
  EXPECT_EQ(view_spec.label, "other");
  EXPECT_FALSE(view_spec.dark_theme);
  EXPECT_TRUE(view_spec.zoom_control);
  EXPECT_TRUE(view_spec.devtools);
  EXPECT_FALSE(view_spec.general_autofill);
  EXPECT_FALSE(view_spec.file_drop_handled_by_host);
  EXPECT_TRUE(view_spec.secure_local_scheme);
}

TEST(StartUrl, ResolvesLocalPagesAgainstTheLocalSchemesApplicationAddress) {
  auto window = product_settings().windows.front();
  // Path, secure switch, expected address. The switch changes only http to https; a leading slash
  // makes no difference, an empty path gives the root, and a space becomes %20.
  const std::vector<std::tuple<std::string, bool, std::string>> cases = {
      {"index.html", false, "http://local.localhost/index.html"},
      {"/settings/page.html", false, "http://local.localhost/settings/page.html"},
      {"", false, "http://local.localhost/"},
      {"a b.html", true, "https://local.localhost/a%20b.html"},
  };
  for (const auto& [path, secure, expected] : cases) {
    // Both fields are set in every round, so nothing carries over from the case before.
    window.start_address = config::LocalPage{path};
    window.secure_local_scheme = secure;
    EXPECT_EQ(start_url_of(window), expected) << path;
  }
}

}  // namespace
}  // namespace nolva::startup
