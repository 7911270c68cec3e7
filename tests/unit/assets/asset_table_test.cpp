/*
 * Compares the table built into the program, byte for byte, with the page in the configured UI
 * folder, then feeds small hand-built tables with damaged brotli bodies. Entries hold compressed
 * bytes and get() hands out decoded ones, so damage shows up at lookup as an absent value, not
 * when the table is built.
 */
#include "assets/asset_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/unit/assets/brotli_streams.hpp"

namespace {

using nolva::assets::AssetEntry;
using nolva::assets::AssetTable;
using nolva::assets::embedded_asset_table;
using nolva::assets::testing::uncompressed_brotli_stream;
using Bytes = std::vector<std::uint8_t>;

Bytes configured_page() {
  std::ifstream file(std::string(NOLVA_UI_DIR) + "/index.html", std::ios::binary);
  // A failed open is recorded but does not stop the test; the caller then gets an empty buffer.
  EXPECT_TRUE(file) << NOLVA_UI_DIR;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssetTable, HoldsTheCompressedPageOnly) {
  const AssetTable table = embedded_asset_table();
  ASSERT_EQ(table.entries().size(), 1u);
  EXPECT_EQ(table.entries()[0].key, "/index.html");
  EXPECT_LT(table.entries()[0].stored.size(), configured_page().size());
}

TEST(EmbeddedAssetTable, LooksUpTheWholePageAsAFreshBufferEachTime) {
  const AssetTable table = embedded_asset_table();
  const Bytes page = configured_page();
  ASSERT_FALSE(page.empty());
  auto first = table.get("/index.html");
  auto second = table.get("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, page);
  EXPECT_EQ(*second, page);
  // Both results are still alive here, so different addresses prove separate buffers.
  EXPECT_NE(first->data(), second->data());
  (*first)[0] = 'X';  // the caller owns its copy
  EXPECT_EQ(*table.get("/index.html"), page);
}

// Lookup does no normalising: a dropped slash, another letter case or a trailing slash misses.
// Callers have to pass a finished key.
TEST(EmbeddedAssetTable, KeysMatchByteForByte) {
  const AssetTable table = embedded_asset_table();
  for (const char* key : {"index.html", "/Index.html", "/INDEX.HTML", "/index.html/", "/index.htm", "", "/"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
}

TEST(AssetTable, ABodyThatDoesNotDecodeIsNotFound) {
  const Bytes good = uncompressed_brotli_stream("<p>good</p>");
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes corrupt = good;
  // 0xFF sets the last-block flag in the header byte and leaves non-zero padding behind it, which
  // the decoder rejects.
  corrupt[0] = 0xFF;
  const AssetTable table({{"/good", good}, {"/truncated", truncated}, {"/trailing", trailing}, {"/corrupt", corrupt}});
  const auto decoded = table.get("/good");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "<p>good</p>");
  for (const char* key : {"/truncated", "/trailing", "/corrupt"}) EXPECT_FALSE(table.get(key).has_value()) << key;
}

}  // namespace
