/*
 * Runs start-up in sequence and moves key, scripts and context into run_application, while the
 * shell stays owned by this frame.
 */
#include "src/startup.hpp"

#include "platform/system/fatal.hpp"
#include "src/run_application.hpp"

namespace nolva::startup {

int run_startup(const StartupParts& parts) {
  auto key_and_scripts = parts.create_key_and_scripts();
  if (!key_and_scripts) system::fatal(key_and_scripts.error().message);

  auto context = build_context_on_worker(parts.context_steps, parts.worker_threads);

  // An unset make_shell and one that returns null end in the same fatal report.
  const auto shell = parts.make_shell ? parts.make_shell() : nullptr;
  if (!shell) system::fatal("error while running Nolva: no window shell");
  if (auto ran = run_application(*shell, std::move(*key_and_scripts), std::move(context)); !ran) {
    system::fatal("error while running Nolva: " + ran.error().message);
  }
  return 0;
}

}  // namespace nolva::startup
