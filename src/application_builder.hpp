#pragma once

// The application builder: what start-up creates first, before any setting exists. It carries the per-run
// bridge key (and the page scripts rendered with it), registers no commands or plug-ins of the application's
// own and has no set-up step.

#include "host/bridge_key.hpp"
#include "host/bridge_scripts.hpp"
#include "platform/base/expected.hpp"

namespace nolva::startup {

class ApplicationBuilder {
 public:
  // Draws this run's bridge key and renders the page scripts with it; the error means the secure generator
  // failed (or, as a build fault, a page script does not match its values).
  static Expected<ApplicationBuilder> create_default();

  [[nodiscard]] const host::BridgeKey& bridge_key() const noexcept { return bridge_key_; }
  [[nodiscard]] const host::BridgeScripts& bridge_scripts() const noexcept { return bridge_scripts_; }

 private:
  ApplicationBuilder(host::BridgeKey key, host::BridgeScripts scripts)
      : bridge_key_(std::move(key)), bridge_scripts_(std::move(scripts)) {}

  host::BridgeKey bridge_key_;
  host::BridgeScripts bridge_scripts_;
};

}  // namespace nolva::startup
