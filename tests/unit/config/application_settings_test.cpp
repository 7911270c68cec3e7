/*
 * Checks the settings record that the build options produce, field by field, so that a change to a
 * default or a shipped value shows up as a failing test. Most tests go through built(), which
 * feeds fixed options to build_application_settings and unwraps the result; one test uses the
 * options compiled into the build instead. The address and identifier rules are tested directly on
 * tables of good and bad texts, and the builder is then shown to refuse a bad host or identifier
 * with an error instead of a record. Each test builds its own record, so they share only the
 * constant options and can run in any order.
 */
#include "config/application_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nolva::config {
namespace {

// Fixed values keep the expected texts below independent of how this particular build was
// configured. A test that needs other options copies this constant and changes one member.
constexpr BuildOptions kOptions{.dashboard_host = "app.quillmere.ai",
                                .app_identifier = "ai.quillmere.nolva",
                                .runtime_download_url = "https://example.com/runtime",
                                .version_text = "0.1.0"};

// Unwraps the result for tests that only care about a good record. It uses EXPECT because a fatal
// ASSERT can't be used in a function that returns a value, so on failure it reports the error and
// hands back a default record. The message is evaluated only when the check fails, so error()
// isn't called on a result that holds a value.
ApplicationSettings built(const BuildOptions& options = kOptions) {
  auto settings = build_application_settings(options);
  EXPECT_TRUE(settings.has_value()) << settings.error().message;
  return settings.has_value() ? std::move(*settings) : ApplicationSettings{};
}

TEST(ApplicationSettings, IdentityAndApplicationWideValues) {
  const auto settings = built();
  EXPECT_EQ(settings.product_name, "Nolva");
  EXPECT_EQ(settings.version, "0.1.0");
  EXPECT_EQ(settings.identifier, "ai.quillmere.nolva");
  EXPECT_FALSE(settings.executable_name.has_value());
  EXPECT_FALSE(settings.notification_area_icon.has_value());
  EXPECT_FALSE(settings.global_bridge_object);
  EXPECT_FALSE(settings.macos_private_interfaces);
  EXPECT_FALSE(settings.gtk_application_id);
  EXPECT_TRUE(settings.plugins.empty());

  const auto& security = settings.security;
  // An absent optional is different from an empty policy: these checks demand that nothing was set
  // at all, so setting an empty ContentSecurityPolicy would fail them.
  EXPECT_FALSE(security.content_security_policy.has_value());
  EXPECT_FALSE(security.development_content_security_policy.has_value());
  EXPECT_FALSE(security.extra_response_headers.has_value());
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_FALSE(security.local_file_access.enabled);
  EXPECT_TRUE(security.local_file_access.scope.empty());
  EXPECT_FALSE(security.bridge_isolation.has_value());
  EXPECT_FALSE(security.freeze_prototype);
}

TEST(ApplicationSettings, BuildAndPackagingValues) {
  const auto settings = built();
  // get_if gives a null pointer when the variant holds another kind of source, so the fatal check
  // has to come before the path is read.
  const auto* folder = std::get_if<FrontEndFolder>(&settings.build.front_end_source);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->path, "../ui");
  EXPECT_FALSE(settings.build.development_server.has_value());
  EXPECT_FALSE(settings.build.before_build_command.has_value());
  EXPECT_FALSE(settings.build.prune_unused_commands);

  const auto& packaging = settings.packaging;
  // The whole list is compared, so order counts as well as content: adding, dropping or moving an
  // icon means changing this list too.
  EXPECT_EQ(packaging.icon_files,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  EXPECT_EQ(packaging.linux_package_release, "1");
  EXPECT_EQ(packaging.macos_minimum_system_version, "10.13");
  EXPECT_EQ(packaging.macos_disk_image.window_size.width, 660);
  EXPECT_EQ(packaging.macos_disk_image.window_size.height, 400);
  EXPECT_EQ(packaging.macos_disk_image.application_position.x, 180);
  EXPECT_EQ(packaging.macos_disk_image.applications_folder_position.x, 480);
  EXPECT_EQ(packaging.macos_disk_image.applications_folder_position.y, 170);
  EXPECT_EQ(packaging.ios_minimum_system_version, "14.0");
  EXPECT_EQ(packaging.android_minimum_sdk, 24u);
}

TEST(ApplicationSettings, OneMainWindowWithItsIdentitySizeAndTheme) {
  const auto settings = built();
  // This has to be fatal, because front() on an empty list is undefined behaviour.
  ASSERT_EQ(settings.windows.size(), 1u);
  const auto& window = settings.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create_at_startup);
  // U+2014 EM DASH as its three UTF-8 bytes, one space on each side.
  EXPECT_EQ(window.title, "Nolva \xE2\x80\x94 Zarurer Erezade");
  // The size is counted in bytes, not characters: 5 for the first word, 1 space, 3 for the dash, 1
  // space, 7, 1 space and 7 make 25. A dash stored in another encoding would change the sum.
  EXPECT_EQ(window.title.size(), 25u);

  // The start address is a variant too, and it must hold a parsed URL here; any other alternative
  // gives null and ends the test before href() is called.
  const auto* start = std::get_if<url::Url>(&window.start_address);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->href(), "https://app.quillmere.ai/dashboard/agents");

  EXPECT_EQ(window.width, 1240.0);
  EXPECT_EQ(window.height, 860.0);
  EXPECT_EQ(window.min_width, 420.0);
  EXPECT_EQ(window.min_height, 600.0);
  EXPECT_FALSE(window.max_width.has_value());
  EXPECT_FALSE(window.max_height.has_value());
  EXPECT_FALSE(window.x.has_value());
  EXPECT_FALSE(window.y.has_value());
  // Centring goes together with the unset x and y above: the record gives no fixed position for
  // the window.
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.keep_inside_monitor.has_value());
  EXPECT_EQ(window.theme, Theme::dark);
}

TEST(ApplicationSettings, MainWindowBehaviourAndWebViewSwitches) {
  const auto settings = built();
  ASSERT_EQ(settings.windows.size(), 1u);
  const auto& w = settings.windows.front();
  // The switches are listed with their names because a bare EXPECT_TRUE in a loop would not tell
  // which one failed. A new switch belongs in this list or in the one for switches that are off.
  const std::vector<std::pair<const char*, bool>> on = {{"resizable", w.resizable},
                                                        {"maximizable", w.maximizable},
                                                        {"minimizable", w.minimizable},
                                                        {"closable", w.closable},
                                                        {"visible", w.visible},
                                                        {"focus", w.focus},
                                                        {"focusable", w.focusable},
                                                        {"decorations", w.decorations},
                                                        {"shadow", w.shadow},
                                                        {"file drop", w.file_drop_handled_by_host},
                                                        {"general autofill", w.general_autofill}};
  for (const auto& [name, value] : on) EXPECT_TRUE(value) << name;
  const std::vector<std::pair<const char*, bool>> off = {{"fullscreen", w.fullscreen},
                                                         {"maximized", w.maximized},
                                                         {"transparent", w.transparent},
                                                         {"always on top", w.always_on_top},
                                                         {"always on bottom", w.always_on_bottom},
                                                         {"skip taskbar", w.skip_taskbar},
                                                         {"content protected", w.content_protected},
                                                         {"all workspaces", w.visible_on_all_workspaces},
                                                         {"private browsing", w.private_browsing},
                                                         {"zoom hotkeys", w.zoom_hotkeys_enabled},
                                                         {"extensions", w.browser_extensions_enabled},
                                                         {"secure local scheme", w.secure_local_scheme},
                                                         {"scripts disabled", w.scripts_disabled}};
  for (const auto& [name, value] : off) EXPECT_FALSE(value) << name;
  // For these optional settings, the test requires no value at all. An explicit false for
  // devtools, for example, would fail just as true would.
  EXPECT_FALSE(w.parent.has_value());
  EXPECT_FALSE(w.window_class_name.has_value());
  EXPECT_FALSE(w.window_effects.has_value());
  EXPECT_FALSE(w.background_color.has_value());
  EXPECT_FALSE(w.user_agent.has_value());
  EXPECT_FALSE(w.additional_browser_arguments.has_value());
  EXPECT_FALSE(w.proxy_address.has_value());
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.background_throttling.has_value());
  EXPECT_FALSE(w.data_directory.has_value());
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::standard);
  EXPECT_EQ(w.other_platforms.mac_title_bar_style, MacTitleBarStyle::visible);
  EXPECT_TRUE(w.other_platforms.mac_link_preview);
  EXPECT_FALSE(w.other_platforms.mac_data_store_identifier.has_value());
}

TEST(ApplicationSettings, CompiledInBuildOptionsMakeAValidRecord) {
  // Whatever the build was configured with must give a record whose start address is on the configured host.
  const auto settings = build_application_settings();
  // Fatal because the lines below dereference the result.
  ASSERT_TRUE(settings.has_value()) << settings.error().message;
  // Compared with the values the build was configured with, not with the generated constants.
  EXPECT_EQ(settings->identifier, NOLVA_CONFIGURED_APP_IDENTIFIER);
  const auto& start = std::get<url::Url>(settings->windows.front().start_address);
  // The macros must be string literals, since they are joined to the text around them at compile
  // time. The host must also be configured in the form href() writes, lower case and without port
  // 443, or this comparison fails even though the address is valid.
  EXPECT_EQ(start.href(), "https://" NOLVA_CONFIGURED_DASHBOARD_HOST "/dashboard/agents");
  EXPECT_EQ(kBuildOptions.runtime_download_url, NOLVA_CONFIGURED_RUNTIME_DOWNLOAD_URL);
}

// The text given as host must end up as the host and port of the address and nothing else. The
// accepted cases show the normalising: upper case is lowered, port 8443 is kept, and 443
// disappears because it is the default for https.
TEST(DashboardAddress, KeepsTheHostAsTheHost) {
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"app.quillmere.ai", "https://app.quillmere.ai/dashboard/agents"},
      {"App.Quillmere.AI", "https://app.quillmere.ai/dashboard/agents"},
      {"localhost:8443", "https://localhost:8443/dashboard/agents"},
      {"dashboard.example.com:443", "https://dashboard.example.com/dashboard/agents"},
  };
  for (const auto& [host, href] : accepted) {
    const auto address = dashboard_address(host);
    ASSERT_TRUE(address.has_value()) << host << ": " << address.error().message;
    EXPECT_EQ(address->href(), href);
  }
  // Several of these would still parse as a URL if simply pasted in, but with the extra text
  // landing elsewhere: "/x" in the path, "#" and "?x" in the fragment and query, and "user@" in
  // the credentials. The others have an empty host, a space, or a port above 65535.
  for (const std::string host : {"", "exa mple.com", "evil.com/x", "evil.com#", "evil.com?x", "user@evil.com",
                                 "user:pw@evil.com", ":443", "evil.com:99999"}) {
    const auto address = dashboard_address(host);
    // href() is reached only when the check fails, which is exactly when there is an address to
    // print.
    EXPECT_FALSE(address.has_value()) << host << " gave " << address->href();
  }
}

TEST(ApplicationSettings, RefusesOptionsThatMakeNoValidRecord) {
  // The copy is not const, because auto drops the qualifier, so one member can be replaced while
  // the others stay valid. The refusal can then only come from that member.
  auto bad_host = kOptions;
  bad_host.dashboard_host = "exa mple.com";
  const auto from_bad_host = build_application_settings(bad_host);
  ASSERT_FALSE(from_bad_host.has_value());
  // The error has to quote the whole address that was tried, so that the wrong host can be seen in
  // the message.
  EXPECT_NE(from_bad_host.error().message.find("https://exa mple.com/dashboard/agents"), std::string::npos)
      << from_bad_host.error().message;

  auto bad_identifier = kOptions;
  bad_identifier.app_identifier = "../nolva";
  const auto from_bad_identifier = build_application_settings(bad_identifier);
  ASSERT_FALSE(from_bad_identifier.has_value());
  EXPECT_NE(from_bad_identifier.error().message.find("reverse-domain"), std::string::npos);
}

// At least two labels are needed, separated by single dots, each made of lower-case ASCII letters,
// digits and inner hyphens. So "x1.b-c.d0" passes, while "nolva" has one label, "ai..nolva" has an
// empty one, and "ai.-x.nolva" and "ai.x-.nolva" have a hyphen at the edge of a label.
TEST(ReverseDomainIdentifier, AcceptsLowerCaseDottedLabelsOnly) {
  for (const char* good : {"ai.quillmere.nolva", "com.example", "x1.b-c.d0"}) {
    EXPECT_TRUE(is_reverse_domain_identifier(good)) << good;
  }
  for (const char* bad : {"", "nolva", "Ai.quillmere.nolva", "ai..nolva", ".ai.nolva", "ai.nolva.", "ai.-x.nolva",
                          "ai.x-.nolva", "ai/quillmere", "ai.quill mere", "..\\x.y", "ai.quillmere.nölva"}) {
    EXPECT_FALSE(is_reverse_domain_identifier(bad)) << bad;
  }
}

}  // namespace
}  // namespace nolva::config
