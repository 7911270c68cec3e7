#pragma once

// The start-up sequence of the entry function: draw the run's bridge key and render its scripts, build the context on
// its worker thread, hand both to the window shell. Every failure ends the process through the fatal path.

#include <functional>
#include <memory>

#include "platform/shell/window_shell.hpp"
#include "src/bridge_key_and_scripts.hpp"
#include "src/context_builder.hpp"

namespace nolva::startup {

// The parts the sequence is made of; the product's by default, except the window shell, which the entry
// function supplies from the shell linked into the executable.
struct StartupParts {
  std::function<Expected<BridgeKeyAndScripts>()> create_key_and_scripts = BridgeKeyAndScripts::create_default;
  ContextSteps context_steps = product_context_steps();
  WorkerThreads worker_threads;
  std::function<std::unique_ptr<shell::WindowShell>()> make_shell;
};

// Returns 0 only if the shell's run operation returns success, which a running shell never does.
int run_startup(const StartupParts& parts);

}  // namespace nolva::startup
