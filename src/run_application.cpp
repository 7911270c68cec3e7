#include "src/run_application.hpp"

#include <vector>

#include "platform/system/fatal.hpp"
#include "src/webview_spec.hpp"

namespace nolva::startup {
namespace {

struct OpenWindow {
  std::shared_ptr<shell::Window> window;
  std::shared_ptr<shell::WebView> webview;
};

Expected<OpenWindow> open_window(shell::WindowShell& shell, const ApplicationBuilder& builder,
                                 const ApplicationContext& context, const config::WindowSettings& settings) {
  (void)builder;  // the page host installs its scripts from the builder here
  auto window = shell.create_window(settings, context.default_window_icon);
  if (!window) return fail("runtime error: " + window.error().message);

  shell::WebViewSpec spec = base_webview_spec(context.settings, settings);
  auto webview = shell.create_webview(**window, std::move(spec));
  if (!webview) {
    (*window)->destroy();
    return fail("runtime error: " + webview.error().message);
  }
  return OpenWindow{std::move(*window), std::move(*webview)};
}

}  // namespace

Expected<void> run_application(shell::WindowShell& shell, ApplicationBuilder builder,
                               std::unique_ptr<const ApplicationContext> context) {
  // Builder, context and the open windows live in this frame for the whole run: the loop never comes back here
  // while it runs.
  std::vector<OpenWindow> open_windows;
  return shell.run([&](shell::EventLoop&) {
    for (const auto& settings : context->settings.windows) {
      if (!settings.create_at_startup) continue;
      auto opened = open_window(shell, builder, *context, settings);
      if (!opened) system::fatal("Failed to setup app: " + opened.error().message);
      open_windows.push_back(std::move(*opened));
    }
  });
}

}  // namespace nolva::startup
