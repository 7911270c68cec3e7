#pragma once

// The embedded asset table: read-only pairs of asset key and Brotli-compressed body, compiled into the program.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nolva::assets {

struct AssetEntry {
  std::string_view key;                  // "/" first, "/" separators, no trailing "/"
  std::span<const std::uint8_t> stored;  // one complete Brotli stream
};

// Immutable once built, so any number of threads may look up at the same time. It refers to the entries' bytes
// without owning them: the compiled-in table's live for the whole run, and others must outlive the table.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {}

  // The decompressed body of the entry whose key equals `key` byte for byte, in a new buffer owned by the caller.
  // nullopt when no key matches or the stored stream does not decode completely. Nothing is cached.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  [[nodiscard]] std::span<const AssetEntry> entries() const noexcept { return entries_; }

 private:
  std::vector<AssetEntry> entries_;
};

// The entries compiled into the program, generated at build time from the front-end folder.
std::span<const AssetEntry> embedded_asset_entries() noexcept;

// The table the program serves its own pages from.
AssetTable embedded_asset_table();

}  // namespace nolva::assets
