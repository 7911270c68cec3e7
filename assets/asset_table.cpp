#include "assets/asset_table.hpp"

#include "platform/brotli/decoder.hpp"

namespace nolva::assets {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.key != key) continue;
    auto body = brotli::decompress(entry.stored);
    if (!body) return std::nullopt;  // a body that does not decode is as good as absent
    return std::move(*body);
  }
  return std::nullopt;
}

AssetTable embedded_asset_table() {
  const auto entries = embedded_asset_entries();
  return AssetTable({entries.begin(), entries.end()});
}

}  // namespace nolva::assets
