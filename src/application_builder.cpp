#include "src/application_builder.hpp"

namespace nolva::startup {

Expected<ApplicationBuilder> ApplicationBuilder::create_default() {
  auto key = host::BridgeKey::draw();
  if (!key) return Unexpected(std::move(key).error());
  // The settings that shape the scripts (plain local scheme, no prototype freeze) are the program's constants.
  auto scripts = host::BridgeScripts::render({std::string(key->text_for_page_scripts())});
  if (!scripts) return Unexpected(std::move(scripts).error());
  return ApplicationBuilder(std::move(*key), std::move(*scripts));
}

}  // namespace nolva::startup
