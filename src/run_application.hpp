#pragma once

// The hand-over to the window shell: runs its event loop and, once the loop has started, creates every window
// of the settings record that is marked for start-up, each with its web view.

#include <memory>

#include "platform/base/expected.hpp"
#include "platform/shell/window_shell.hpp"
#include "src/application_context.hpp"
#include "src/bridge_key_and_scripts.hpp"

namespace nolva::startup {

// Does not return while the loop runs; the shell ends the process when it ends. Returns the shell's error from
// before the loop started. A window or web view that cannot be created is fatal: "Failed to setup app: ...".
Expected<void> run_application(shell::WindowShell& shell, BridgeKeyAndScripts key_and_scripts,
                               std::unique_ptr<const ApplicationContext> context);

}  // namespace nolva::startup
