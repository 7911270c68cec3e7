#include "src/webview_spec.hpp"

#include <variant>

namespace nolva::startup {

std::string start_url_of(const config::WindowSettings& window) {
  if (const auto* address = std::get_if<url::Url>(&window.start_address)) return address->href();
  const auto& page = std::get<config::LocalPage>(window.start_address);
  const std::string root = window.secure_local_scheme ? "https://local.localhost/" : "http://local.localhost/";
  auto base = url::parse(root);
  if (!base) return root;
  auto resolved = url::parse(page.path, &*base);
  // A path that resolves to nothing better still lands on the local scheme, which answers every path with the
  // application's page.
  return resolved ? resolved->href() : root;
}

shell::WebViewSpec base_webview_spec(const config::ApplicationSettings& settings,
                                     const config::WindowSettings& window) {
  shell::WebViewSpec view_spec;
  view_spec.label = window.label;
  view_spec.start_url = start_url_of(window);
  view_spec.app_identifier = settings.identifier;
  view_spec.secure_local_scheme = window.secure_local_scheme;
  view_spec.dark_theme = window.theme == config::Theme::dark;
  view_spec.zoom_control = window.zoom_hotkeys_enabled;
  // No developer tools unless the settings ask for them: there is no way to open them in the product.
  view_spec.devtools = window.devtools.value_or(false);
  view_spec.general_autofill = window.general_autofill;
  view_spec.file_drop_handled_by_host = window.file_drop_handled_by_host;
  view_spec.private_mode = window.private_browsing;
  view_spec.user_agent = window.user_agent;
  view_spec.browser_arguments = window.additional_browser_arguments;
  view_spec.proxy_address = window.proxy_address;
  view_spec.data_directory = window.data_directory;
  view_spec.background_color = window.background_color;
  return view_spec;
}

}  // namespace nolva::startup
