#pragma once

// The application configuration record: every setting the product fixed when it was built. Built once, by
// build_application_settings(), as the first part of the application context; read-only afterwards.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/build_options.hpp"
#include "config/build_settings.hpp"
#include "config/security_settings.hpp"
#include "config/window_settings.hpp"
#include "platform/base/expected.hpp"

namespace nolva::config {

// A notification-area icon with its image file.
struct NotificationAreaIcon {
  std::string identifier;
  std::string icon_path;
  std::optional<std::string> tooltip;

  friend bool operator==(const NotificationAreaIcon&, const NotificationAreaIcon&) = default;
};

struct ApplicationSettings {
  // Identity.
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;  // reverse-domain; names the per-user folders (the web-view data folder)
  std::optional<std::string> executable_name;

  // One entry per window to create at start-up, in creation order.
  std::vector<WindowSettings> windows;

  // Application-wide.
  SecuritySettings security;
  std::optional<NotificationAreaIcon> notification_area_icon;
  bool global_bridge_object = false;
  bool macos_private_interfaces = false;
  bool gtk_application_id = false;

  BuildSettings build;
  PackagingSettings packaging;
  // Plug-in name to its free-form settings as JSON text; no plug-ins are configured.
  std::map<std::string, std::string> plugins;

  friend bool operator==(const ApplicationSettings&, const ApplicationSettings&) = default;
};

// The product's record, from the constants compiled into the program. Fails only if a build option does not
// make a valid value (the start address does not parse, the identifier is not reverse-domain).
Expected<ApplicationSettings> build_application_settings(const BuildOptions& options = kBuildOptions);

// "https://" + host + "/dashboard/agents", parsed; refused unless the result is exactly that address on that
// host (a host text with "/", "?", "#", "@" or spaces would otherwise turn into another address).
Expected<url::Url> dashboard_address(std::string_view host);

// Lower-case words of letters, digits and inner hyphens, at least two, joined by dots ("ai.quillmere.nolva").
[[nodiscard]] bool is_reverse_domain_identifier(std::string_view identifier);

}  // namespace nolva::config
