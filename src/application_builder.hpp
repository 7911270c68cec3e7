#pragma once

// The application builder: what start-up creates first, before any setting exists. It carries the per-run
// bridge key (and the page scripts rendered with it), registers no commands or plug-ins of the application's
// own and has no set-up step.

#include "host/bridge_key.hpp"
#include "platform/base/expected.hpp"

namespace nolva::startup {

class ApplicationBuilder {
 public:
  // Draws this run's bridge key; the error means the secure generator failed.
  static Expected<ApplicationBuilder> create_default();

  [[nodiscard]] const host::BridgeKey& bridge_key() const noexcept { return bridge_key_; }

 private:
  explicit ApplicationBuilder(host::BridgeKey key) : bridge_key_(std::move(key)) {}

  host::BridgeKey bridge_key_;
};

}  // namespace nolva::startup
