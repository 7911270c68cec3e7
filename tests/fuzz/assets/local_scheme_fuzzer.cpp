// The local scheme handler on arbitrary addresses: with the embedded table every request falls back to the page,
// so each answer must be a 200 with exactly the origin and content-type headers and the whole page.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assets/asset_table.hpp"
#include "assets/local_scheme.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nolva::assets::AssetTable table = nolva::assets::embedded_asset_table();
  static const auto page = table.get("/index.html");
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto answer = nolva::assets::answer_local_request(table, "https://app.quillmere.ai", url);
  if (answer.status != 200 || answer.headers.size() != 2 || answer.headers[0].name != "Access-Control-Allow-Origin" ||
      answer.headers[1].name != "content-type" || answer.body != *page) {
    std::abort();
  }
  return 0;
}
