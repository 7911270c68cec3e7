#pragma once

// The run's bridge key and page scripts, what start-up creates first, before any setting exists. It carries the per-run
// bridge key (and the page scripts rendered with it and the default script settings), registers no commands or
// plug-ins of the application's own and has no set-up step.

#include "config/application_settings.hpp"
#include "host/bridge_key.hpp"
#include "host/bridge_scripts.hpp"
#include "platform/base/expected.hpp"

namespace nolva::startup {

class BridgeKeyAndScripts {
 public:
  // Draws this run's bridge key and renders the page scripts with it; the error means the secure generator
  // failed (or, as a build fault, a page script does not match its values).
  static Expected<BridgeKeyAndScripts> create_default();

  [[nodiscard]] const host::BridgeKey& bridge_key() const noexcept { return bridge_key_; }

  // The page scripts for a window's web views as the settings record shapes them (its prototype freeze, the
  // window's secure local scheme): the ones rendered at creation where the record asks for nothing else, or
  // rendered anew with this run's key.
  [[nodiscard]] Expected<host::BridgeScripts> bridge_scripts_for(const config::ApplicationSettings& settings,
                                                                 const config::WindowSettings& window) const;

 private:
  BridgeKeyAndScripts(host::BridgeKey key, host::BridgeScriptSettings script_settings, host::BridgeScripts scripts)
      : bridge_key_(std::move(key)),
        script_settings_(std::move(script_settings)),
        bridge_scripts_(std::move(scripts)) {}

  host::BridgeKey bridge_key_;
  host::BridgeScriptSettings script_settings_;  // what bridge_scripts_ were rendered with
  host::BridgeScripts bridge_scripts_;
};

}  // namespace nolva::startup
