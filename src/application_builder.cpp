#include "src/application_builder.hpp"

namespace nolva::startup {

Expected<ApplicationBuilder> ApplicationBuilder::create_default() {
  auto key = host::BridgeKey::draw();
  if (!key) return Unexpected(std::move(key).error());
  return ApplicationBuilder(std::move(*key));
}

}  // namespace nolva::startup
