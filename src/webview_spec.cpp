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
  shell::WebViewSpec spec;
  spec.label = window.label;
  spec.start_url = start_url_of(window);
  spec.app_identifier = settings.identifier;
  spec.secure_local_scheme = window.secure_local_scheme;
  spec.dark_theme = window.theme == config::Theme::dark;
  spec.zoom_control = window.zoom_hotkeys_enabled;
  // No developer tools unless the settings ask for them: there is no way to open them in the product.
  spec.devtools = window.devtools.value_or(false);
  spec.general_autofill = window.general_autofill;
  spec.file_drop_handled_by_host = window.file_drop_handled_by_host;
  return spec;
}

}  // namespace nolva::startup
