// Lookups of corrupted stored streams: the input, XORed onto the page's real stream and also taken as a stream of
// its own, must decode completely or count as not found, never crash or hand back partial output.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/asset_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nolva::assets::AssetTable embedded = nolva::assets::embedded_asset_table();
  static const auto page = embedded.get("/index.html");
  const auto stored = embedded.entries()[0].stored;

  std::vector<std::uint8_t> corrupted(stored.begin(), stored.end());
  for (std::size_t i = 0; i < size; ++i) corrupted[i % corrupted.size()] ^= data[i];
  const bool unchanged = std::equal(corrupted.begin(), corrupted.end(), stored.begin());
  const std::vector<std::uint8_t> raw(data, data + size);
  const nolva::assets::AssetTable table({{"/index.html", corrupted}, {"/raw", raw}});

  const auto decoded = table.get("/index.html");
  if (unchanged && decoded != page) std::abort();
  (void)table.get("/raw");
  return 0;
}
