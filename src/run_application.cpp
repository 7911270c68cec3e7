#include "src/run_application.hpp"

#include <vector>

#include "platform/system/fatal.hpp"
#include "src/open_window.hpp"

namespace nolva::startup {

Expected<void> run_application(shell::WindowShell& shell, ApplicationBuilder builder,
                               std::unique_ptr<const ApplicationContext> context) {
  // Builder, context and the open windows live in this frame for the whole run: the loop never comes back here
  // while it runs.
  std::vector<OpenWindow> open_windows;
  const auto bridge = make_application_bridge(builder, *context);
  return shell.run([&](shell::EventLoop& loop) {
    for (const auto& settings : context->settings.windows) {
      if (!settings.create_at_startup) continue;
      auto started = open_window(shell, loop, builder, *context, settings, bridge,
                                 [&open_windows](OpenWindow opened) { open_windows.push_back(std::move(opened)); });
      if (!started) system::fatal("Failed to setup app: " + started.error().message);
    }
  });
}

}  // namespace nolva::startup
