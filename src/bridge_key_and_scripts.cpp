/*
 * Draws the run's key, renders the page scripts with it and the default settings, and later gives
 * a window either a copy of those scripts or a new rendering with the same key.
 */
#include "src/bridge_key_and_scripts.hpp"

namespace nolva::startup {

Expected<BridgeKeyAndScripts> BridgeKeyAndScripts::create_default() {
  auto key = host::BridgeKey::draw();
  if (!key) return Unexpected(std::move(key).error());
  // No settings exist yet: the scripts start from the defaults, which the product's record keeps.
  host::BridgeScriptSettings script_settings{std::string(key->text_for_page_scripts())};
  auto scripts = host::BridgeScripts::render(script_settings);
  if (!scripts) return Unexpected(std::move(scripts).error());
  return BridgeKeyAndScripts(std::move(*key), std::move(script_settings), std::move(*scripts));
}

Expected<host::BridgeScripts> BridgeKeyAndScripts::bridge_scripts_for(const config::ApplicationSettings& settings,
                                                                      const config::WindowSettings& window) const {
  // Starting from the stored settings carries this run's key text over, so only the two switches
  // below can make the comparison fail.
  host::BridgeScriptSettings wanted = script_settings_;
  wanted.secure_local_scheme = window.secure_local_scheme;
  wanted.freeze_prototype = settings.security.freeze_prototype;
  if (wanted == script_settings_) return bridge_scripts_;
  return host::BridgeScripts::render(wanted);
}

}  // namespace nolva::startup
