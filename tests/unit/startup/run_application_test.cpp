#include "src/run_application.hpp"

#include <gtest/gtest.h>

#include "config/build_options.hpp"
#include "src/context_builder.hpp"
#include "tests/unit/startup/recording_shell.hpp"

namespace nolva::startup {
namespace {

// Builds a product context on the calling thread, with only the window list exchanged. A failure
// to build the settings is passed on as it is.
std::unique_ptr<const ApplicationContext> context_with(std::vector<config::WindowSettings> windows) {
  auto steps = product_context_steps();
  steps.settings = [windows = std::move(windows)]() -> Expected<config::ApplicationSettings> {
    auto settings = config::build_application_settings();
    // Copied, not moved: the captured list is const inside the lambda, so the step gives the same
    // result however often it runs.
    if (settings) settings->windows = windows;
    return settings;
  };
  return build_context(steps);
}

// A copy of the product's first window, so a test window differs from it only in label and
// start-up switch.
config::WindowSettings window(std::string label, bool at_startup) {
  config::WindowSettings settings = config::build_application_settings()->windows.front();
  settings.label = std::move(label);
  settings.create_at_startup = at_startup;
  return settings;
}

TEST(RunApplication, CreatesTheStartUpWindowsInOrderEachWithItsWebViewOnceTheLoopRuns) {
  test::RecordingShell shell;
  auto key_and_scripts = BridgeKeyAndScripts::create_default();
  ASSERT_TRUE(key_and_scripts.has_value());
  auto context = context_with({window("main", true), window("later", false), window("second", true)});
  const auto* icon = &context->default_window_icon;

  const auto ran = run_application(shell, std::move(*key_and_scripts), std::move(context));
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"run", "claim_data_folder main", "create_window main", "create_webview main main",
                                      "create_window second", "create_webview second second", "loop ended"}));
  ASSERT_EQ(shell.icons.size(), 2u);
  EXPECT_EQ(shell.icons[0], icon);
  ASSERT_EQ(shell.specs.size(), 2u);
  // Written out from the build options, not from the code under test.
  const std::string dashboard = "https://" + std::string(config::kBuildOptions.dashboard_host) + "/dashboard/agents";
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& view = shell.specs[i];
    EXPECT_EQ(view.label, i == 0 ? "main" : "second");
    EXPECT_EQ(view.start_url, dashboard);
    EXPECT_EQ(view.app_identifier, config::kBuildOptions.app_identifier);
    // Each with the page bridge and the local page scheme in it.
    std::vector<std::string> schemes;
    for (const auto& scheme : view.schemes) schemes.push_back(scheme.name);
    EXPECT_EQ(schemes, (std::vector<std::string>{"ipc", "local"}));
    EXPECT_TRUE(view.on_message);
    EXPECT_FALSE(view.ipc_script.empty());
  }
}

TEST(RunApplication, TheWebViewFollowsTheSettingsRecord) {
  // The product's record, then the same with the switches the page scripts and the request filter read turned.
  for (const bool modified : {false, true}) {
    SCOPED_TRACE(modified ? "modified record" : "product record");
    test::RecordingShell shell;
    auto key_and_scripts = BridgeKeyAndScripts::create_default();
    ASSERT_TRUE(key_and_scripts.has_value());
    auto main = window("main", true);
    main.secure_local_scheme = modified;
    auto steps = product_context_steps();
    steps.settings = [&]() -> Expected<config::ApplicationSettings> {
      auto settings = config::build_application_settings();
      settings->windows = {main};
      settings->security.freeze_prototype = modified;
      return settings;
    };
    ASSERT_TRUE(run_application(shell, std::move(*key_and_scripts), build_context(steps)).has_value());
    ASSERT_EQ(shell.specs.size(), 1u);
    const auto& view = shell.specs.front();
    EXPECT_EQ(view.secure_local_scheme, modified);
    std::string scripts;
    for (const auto& script : view.init_scripts) scripts += script;
    EXPECT_EQ(scripts.find("Object.freeze(Object.prototype)") != std::string::npos, modified);
    // The pages address the local schemes as the request filter expects them.
    EXPECT_EQ(scripts.find("JSON.parse('\"https\"')") != std::string::npos, modified);
    EXPECT_EQ(scripts.find("JSON.parse('\"http\"')") != std::string::npos, !modified);
  }
}

TEST(RunApplication, ReturnsTheShellsErrorFromBeforeTheLoopUnchanged) {
  test::RecordingShell shell;
  shell.run_error = "no display";
  auto key_and_scripts = BridgeKeyAndScripts::create_default();
  ASSERT_TRUE(key_and_scripts.has_value());
  const auto ran = run_application(shell, std::move(*key_and_scripts), context_with({window("main", true)}));
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message, "no display");
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"run"}));
}

}  // namespace
}  // namespace nolva::startup
