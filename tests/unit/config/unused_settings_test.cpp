/*
 * Checks the guard that keeps settings the program does not act on at their defaults. Each test
 * starts from the shipped record, changes some fields, and looks at three views of it: the names
 * of changed unused settings, the record left after the settings in use are reset, and the
 * accept-or-refuse result with its message. The first two are independent ways to notice a change,
 * and the tests require them to agree. The last test covers several changes at once and the
 * settings that may be changed freely.
 */
#include "config/unused_settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/settings_in_use.hpp"

namespace nolva::config {
namespace {

// Gives a fresh record on each call, so that one case's change can't leak into the next. If
// building fails, the failure is reported here and a default record is returned, which may then
// fail the caller's own checks as well.
ApplicationSettings shipped() {
  auto settings = build_application_settings(BuildOptions{.dashboard_host = "app.quillmere.ai",
                                                          .app_identifier = "ai.quillmere.nolva",
                                                          .runtime_download_url = "https://example.com/runtime",
                                                          .version_text = "0.1.0"});
  EXPECT_TRUE(settings.has_value()) << settings.error().message;
  return settings.has_value() ? std::move(*settings) : ApplicationSettings{};
}

TEST(UnusedSettings, TheShippedRecordKeepsEveryDefault) {
  const auto settings = shipped();
  // Without a window, the check below would say nothing about the window settings, so an empty
  // list stops the test.
  ASSERT_FALSE(settings.windows.empty());
  EXPECT_EQ(changed_unused_settings(settings), std::vector<std::string>{});
  // With the settings in use reset, what is left is a default record with one default window.
  ApplicationSettings default_record;
  // Resetting keeps the number of windows, so the default record needs one window as well; with an
  // empty list the two would differ by count alone.
  default_record.windows.resize(1);
  EXPECT_EQ(without_settings_in_use(settings), default_record);
}

// Adding a setting the shell does not act on calls for a row here, and starting to act on one
// means taking its row out.
TEST(UnusedSettings, EachChangedOneIsRefusedByName) {
  using Change = std::function<void(ApplicationSettings&)>;
  // Turns a change to a window into a change to a whole record by applying it to the first window.
  // The inner lambda holds its own copy of the change, because the parameter is gone by the time
  // the table is used. That window is labelled "main", which is why these rows' names begin with
  // window "main".
  const auto window = [](std::function<void(WindowSettings&)> change) -> Change {
    return [change](ApplicationSettings& s) { change(s.windows.at(0)); };
  };
  // Each name must match the reported text exactly, and each change must move its field away from
  // the default. That is why focusable and shadow are set to false while most switches are set to
  // true, and why the Android minimum is 21 where the shipped record has 24.
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"window \"main\" fullscreen", window([](auto& w) { w.fullscreen = true; })},
      {"window \"main\" maximized", window([](auto& w) { w.maximized = true; })},
      {"window \"main\" focusable", window([](auto& w) { w.focusable = false; })},
      {"window \"main\" transparent", window([](auto& w) { w.transparent = true; })},
      {"window \"main\" shadow", window([](auto& w) { w.shadow = false; })},
      {"window \"main\" always on bottom", window([](auto& w) { w.always_on_bottom = true; })},
      {"window \"main\" content protected", window([](auto& w) { w.content_protected = true; })},
      {"window \"main\" parent", window([](auto& w) { w.parent = "other"; })},
      {"window \"main\" window class name", window([](auto& w) { w.window_class_name = "Custom"; })},
      {"window \"main\" window effects", window([](auto& w) {
         w.window_effects = WindowEffects{{"mica"}, {}, {}};
       })},
      {"window \"main\" keep inside monitor", window([](auto& w) { w.keep_inside_monitor = true; })},
      {"window \"main\" scripts disabled", window([](auto& w) { w.scripts_disabled = true; })},
      {"window \"main\" browser extensions", window([](auto& w) { w.browser_extensions_enabled = true; })},
      {"window \"main\" background throttling",
       window([](auto& w) { w.background_throttling = BackgroundThrottling::disabled; })},
      {"window \"main\" scroll bar style",
       window([](auto& w) { w.scroll_bar_style = ScrollBarStyle::fluent_overlay; })},
      {"global bridge object", [](ApplicationSettings& s) { s.global_bridge_object = true; }},
      {"bridge isolation", [](ApplicationSettings& s) { s.security.bridge_isolation = BridgeIsolation{"isolation"}; }},
      {"content security policy",
       [](ApplicationSettings& s) { s.security.content_security_policy = ContentSecurityPolicy{}; }},
      {"extra response headers",
       [](ApplicationSettings& s) {
         s.security.extra_response_headers = std::vector<ResponseHeader>{{"X-A", "b"}};
       }},
      {"front-end source", [](ApplicationSettings& s) { s.build.front_end_source = FrontEndFolder{"../web"}; }},
      {"window \"main\" visible on all workspaces", window([](auto& w) { w.visible_on_all_workspaces = true; })},
      {"window \"main\" other platforms' settings", window([](auto& w) { w.other_platforms.mac_hidden_title = true; })},
      {"executable name", [](ApplicationSettings& s) { s.executable_name = "dashboard"; }},
      {"notification-area icon",
       [](ApplicationSettings& s) {
         s.notification_area_icon = NotificationAreaIcon{"main", "icons/tray.png", {}};
       }},
      {"macOS private interfaces", [](ApplicationSettings& s) { s.macos_private_interfaces = true; }},
      {"GTK application identifier", [](ApplicationSettings& s) { s.gtk_application_id = true; }},
      {"development content security policy",
       [](ApplicationSettings& s) { s.security.development_content_security_policy = ContentSecurityPolicy{}; }},
      {"capabilities", [](ApplicationSettings& s) { s.security.capabilities = {{"main-capability"}}; }},
      {"local file access", [](ApplicationSettings& s) { s.security.local_file_access.enabled = true; }},
      {"development server",
       [](ApplicationSettings& s) { s.build.development_server = *url::parse("http://localhost:1420/"); }},
      {"build commands", [](ApplicationSettings& s) { s.build.before_build_command = "npm run build"; }},
      {"extra features", [](ApplicationSettings& s) { s.build.extra_features = std::vector<std::string>{"x"}; }},
      {"pruning of unused commands", [](ApplicationSettings& s) { s.build.prune_unused_commands = true; }},
      {"extra watched folders",
       [](ApplicationSettings& s) { s.build.extra_watched_folders = std::vector<std::string>{"../x"}; }},
      {"packaging", [](ApplicationSettings& s) { s.packaging.android_minimum_sdk = 21; }},
      {"plug-ins", [](ApplicationSettings& s) { s.plugins["updater"] = "{}"; }},
  };
  // This is computed once, from an unchanged record, as the yardstick for every case below.
  const auto remainder_of_shipped = without_settings_in_use(shipped());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison with a default record catches each by itself; the names only say which field it was.
    auto changed = shipped();
    c.change(changed);
    // If this fails for a row, the changed field was wrongly reset as a setting in use, and a
    // change to it would go unseen by the comparison.
    EXPECT_NE(without_settings_in_use(changed), remainder_of_shipped);

    auto settings = shipped();
    c.change(settings);
    // Comparing with a list of exactly one name also proves that a change isn't reported twice or
    // under a second name.
    EXPECT_EQ(changed_unused_settings(settings), std::vector<std::string>{c.name});
    const auto refused = refuse_unused_settings(settings);
    // The result converts to true when the settings are accepted. The check is fatal because
    // error() may be read only after a refusal.
    ASSERT_FALSE(refused) << c.name;
    // The explicit std::string is needed because two character pointers can't be added together.
    EXPECT_EQ(refused.error().message,
              std::string("settings this build does not act on must keep their defaults: ") + c.name);
  }
}

// All the changed names go into one message, joined by a comma and a space, so a single run shows
// everything that has to be put back.
TEST(UnusedSettings, SeveralAreNamedTogetherAndActedOnOnesAreFree) {
  auto settings = shipped();
  settings.windows.at(0).fullscreen = true;
  settings.global_bridge_object = true;
  EXPECT_EQ(refuse_unused_settings(settings).error().message,
            "settings this build does not act on must keep their defaults: window \"main\" fullscreen, global bridge "
            "object");
  // Settings the shell does act on may change freely.
  auto acted_on = shipped();
  acted_on.windows.at(0).title = "Another";
  acted_on.windows.at(0).resizable = false;
  acted_on.windows.at(0).user_agent = "agent";
  acted_on.windows.at(0).devtools = true;
  acted_on.windows.at(0).data_directory = "/tmp/nolva";
  acted_on.windows.at(0).background_color = Rgba{1, 2, 3, 255};
  acted_on.windows.at(0).x = 10;
  acted_on.windows.at(0).theme = Theme::light;
  // The second window is a copy made after the edits above, so it carries the same changed values
  // and differs only in its label. Accepting it shows that neither the number of windows nor their
  // labels are tied to the shipped record.
  acted_on.windows.push_back(acted_on.windows.at(0));
  acted_on.windows.back().label = "second";
  acted_on.security.freeze_prototype = true;
  acted_on.product_name = "Another";
  EXPECT_TRUE(refuse_unused_settings(acted_on));
}

}  // namespace
}  // namespace nolva::config
