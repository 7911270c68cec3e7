/*
 * Assembles the application's whole settings record from the build options, and refuses options
 * that would give a malformed identifier or start address. build_application_settings tests the
 * identifier, then has main_window obtain the start address from dashboard_address, and adds the
 * constant security and build sections. The finished record goes through refuse_unused_settings
 * last. The first failure is returned as the error, so a caller gets either a complete record or
 * none.
 */
#include "config/application_settings.hpp"

#include "config/package_identity.hpp"
#include "config/unused_settings.hpp"

namespace nolva::config {
namespace {

// dashboard_address compares this text with the parsed pathname, so it must be spelled exactly as
// the parser gives it back; otherwise every host would be refused.
constexpr std::string_view kDashboardPath = "/dashboard/agents";

// Only lower-case ASCII letters, digits and the hyphen pass. Plain range comparisons keep the
// result independent of the locale.
bool is_label_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Only the address can fail here, so it is settled before the constant fields are filled in.
Expected<WindowSettings> main_window(std::string_view dashboard_host) {
  auto start = dashboard_address(dashboard_host);
  if (!start) return Unexpected(std::move(start).error());

  WindowSettings window;
  window.label = "main";
  window.create_at_startup = true;
  window.start_address = std::move(*start);
  window.title = "Nolva \u2014 Zarurer Erezade";

  // The opening size must stay at or above the minimum below: 1240 by 860 against 420 by 600.
  window.width = 1240;
  window.height = 860;
  window.min_width = 420;
  window.min_height = 600;
  window.max_width = std::nullopt;
  window.max_height = std::nullopt;
  window.x = std::nullopt;
  window.y = std::nullopt;
  // With x and y unset, centring is the only placement this record asks for.
  window.center = true;
  window.keep_inside_monitor = std::nullopt;

  window.resizable = true;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  window.fullscreen = false;
  window.maximized = false;
  window.visible = true;
  window.focus = true;
  window.focusable = true;
  window.decorations = true;
  window.transparent = false;
  window.shadow = true;
  window.always_on_top = false;
  window.always_on_bottom = false;
  window.skip_taskbar = false;
  window.content_protected = false;
  window.visible_on_all_workspaces = false;
  window.parent = std::nullopt;
  window.window_class_name = std::nullopt;
  // The bare Chromium driver in bench/report derives its dark launch setting from this value, so a
  // change here also changes what that floor measures.
  window.theme = Theme::dark;
  window.window_effects = std::nullopt;
  window.background_color = std::nullopt;

  window.user_agent = std::nullopt;
  window.file_drop_handled_by_host = true;
  window.additional_browser_arguments = std::nullopt;
  window.private_browsing = false;
  window.proxy_address = std::nullopt;
  window.zoom_hotkeys_enabled = false;
  window.browser_extensions_enabled = false;
  window.secure_local_scheme = false;
  window.devtools = std::nullopt;
  window.background_throttling = std::nullopt;
  window.scripts_disabled = false;
  window.data_directory = std::nullopt;
  window.scroll_bar_style = ScrollBarStyle::standard;
  window.general_autofill = true;

  window.other_platforms = OtherPlatformWindowSettings{};
  return window;
}

SecuritySettings security() {
  SecuritySettings security;
  security.content_security_policy = std::nullopt;
  security.development_content_security_policy = std::nullopt;
  security.extra_response_headers = std::nullopt;
  security.capabilities = {};
  security.local_file_access = LocalFileAccess{.enabled = false, .scope = {}};
  security.bridge_isolation = std::nullopt;
  security.freeze_prototype = false;
  return security;
}

BuildSettings build() {
  BuildSettings build;
  build.front_end_source = FrontEndFolder{std::string(kFrontEndFolder)};
  build.development_server = std::nullopt;
  build.before_development_command = std::nullopt;
  build.before_build_command = std::nullopt;
  build.before_packaging_command = std::nullopt;
  build.extra_features = std::nullopt;
  build.prune_unused_commands = false;
  build.extra_watched_folders = std::nullopt;
  return build;
}

}  // namespace

// Cuts off one label per pass and needs at least two. "com.example" passes with two labels,
// "example" fails with one, and "com..example" fails on its empty middle label. A hyphen may stand
// inside a label but not at either end.
bool is_reverse_domain_identifier(std::string_view identifier) {
  std::size_t labels = 0;
  while (true) {
    const auto dot = identifier.find('.');
    // Without a further dot, find gives npos and substr takes all that remains as the last label.
    const auto label = identifier.substr(0, dot);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!is_label_char(c)) return false;
    }
    ++labels;
    if (dot == std::string_view::npos) return labels >= 2;
    // After a trailing dot this leaves an empty view, which the next pass refuses as an empty
    // label.
    identifier.remove_prefix(dot + 1);
  }
}

Expected<url::Url> dashboard_address(std::string_view host) {
  const std::string text = "https://" + std::string(host) + std::string(kDashboardPath);
  auto address = url::parse(text);
  if (!address) {
    return fail("the dashboard address " + text + " does not parse: " + address.error().message);
  }
  // The host must stay the host: anything that moves the path, adds credentials, a query or a fragment, or
  // leaves no host at all makes a different address than the one configured.
  if (address->scheme() != "https" || !address->has_host() || address->hostname().empty() ||
      !address->username().empty() || !address->password().empty() || address->pathname() != kDashboardPath ||
      address->query().has_value() || address->fragment().has_value()) {
    return fail("the dashboard host \"" + std::string(host) + "\" does not make an address of the form https://" +
                "<host>" + std::string(kDashboardPath));
  }
  return address;
}

// Options are checked before the record is begun, and their text is copied into strings that the
// settings own.
Expected<ApplicationSettings> build_application_settings(const BuildOptions& options) {
  if (!is_reverse_domain_identifier(options.app_identifier)) {
    return fail("the application identifier \"" + std::string(options.app_identifier) +
                "\" is not a lower-case reverse-domain identifier");
  }
  auto window = main_window(options.dashboard_host);
  if (!window) return Unexpected(std::move(window).error());

  ApplicationSettings settings;
  settings.product_name = std::string(kProductName);
  settings.version = std::string(options.version_text);
  settings.identifier = std::string(options.app_identifier);
  settings.executable_name = std::nullopt;
  // The bare Chromium driver reads the first entry of this list as the dashboard window, so the
  // main window has to stay in front.
  settings.windows.push_back(std::move(*window));
  settings.security = security();
  settings.notification_area_icon = std::nullopt;
  settings.global_bridge_object = false;
  settings.macos_private_interfaces = false;
  settings.gtk_application_id = false;
  settings.build = build();
  settings.packaging = PackagingSettings{};  // the product's layout is the record's default
  settings.plugins = {};
  // This must follow the last assignment, since a field set after it would go unchecked.
  if (auto refused = refuse_unused_settings(settings); !refused) return Unexpected(std::move(refused).error());
  return settings;
}

}  // namespace nolva::config
