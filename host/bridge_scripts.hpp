#pragma once

// The page scripts of the bridge, rendered for this run.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace nolva::host {

struct BridgeScriptSettings {
  std::string invoke_key;            // this run's bridge key
  std::string os_name = "windows";   // decides the request scheme's address form in pages
  bool secure_local_scheme = false;  // "https" instead of "http" for the local schemes
  bool freeze_prototype = false;     // Object.freeze(Object.prototype) before the bridge is built
  bool operator==(const BridgeScriptSettings&) const = default;
};

class BridgeScripts {
 public:
  // Renders every script that does not depend on the web view. Fails only for a script whose placeholders and
  // values disagree, which is a build fault.
  static Expected<BridgeScripts> render(const BridgeScriptSettings& settings);

  // Defines window.ipc; installed with the web message handler, ahead of the other scripts.
  [[nodiscard]] const std::string& ipc_script() const noexcept { return ipc_script_; }

  // The document-created scripts for one web view, in order: bootstrap, request, metadata, initialization,
  // then the path, event and drag-region module scripts.
  Expected<std::vector<std::string>> init_scripts(std::string_view window_label, std::string_view webview_label) const;

 private:
  std::string ipc_script_;
  std::string bootstrap_;
  std::string request_;
  std::string initialization_;
  std::vector<std::string> modules_;
};

}  // namespace nolva::host
